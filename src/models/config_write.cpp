// The written form of the configuration: two-space JSON, keys in file order,
// the options only where they differ from their defaults, and the keys the
// program does not know back where they were.
#include "models/config.hpp"

#include <algorithm>
#include <map>
#include <span>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace tarvo {
namespace {

using ordered = nlohmann::ordered_json;

// The keys of each object in the order they are written.
constexpr std::string_view kTopOrder[] = {
    "hot_keys", "rozu_order", "accounts", "x", "y", "character_colors", "hotkeys_only_in_game",
    "character_hotkeys", "cycle_groups", "restore_minimized", "hide_when_not_in_game", "toggle_bar_hotkey",
    "minimize_inactive", "never_minimize", "extra_hotkeys", "attention_marks", "focus_on_attention", "tray_icon"};
constexpr std::string_view kHotKeyOrder[] = {"key", "modifiers", "action"};
constexpr std::string_view kGroupOrder[] = {"name", "members", "next", "back"};
constexpr std::string_view kExtraOrder[] = {"keys", "action"};

// The unknown keys go into the tree as members named by a placeholder (a
// control character and their number) with a null value; once the tree is
// text, each such member's text is replaced by the key and its value as read.
std::string placeholder_name(std::size_t index) { return fmt::format("\x01{}", index); }

// Puts the unknown keys of `entry` into `object`: each after the known key
// it followed, or when that one is not written, after the nearest key written
// before it in `order`; the first of the object when none is.
void place_unknown(ordered& object, const std::vector<UnknownKey>& all, std::string_view entry,
                   std::span<const std::string_view> order, std::vector<const UnknownKey*>& placed) {
  std::vector<const UnknownKey*> mine;
  for (const UnknownKey& u : all) {
    if (u.entry == entry) mine.push_back(&u);
  }
  if (mine.empty()) return;
  const auto anchor_of = [&](const UnknownKey& u) -> std::string {
    if (u.after.empty() || object.contains(u.after)) return u.after;
    const auto at = std::find(order.begin(), order.end(), u.after);
    for (auto it = at; it != order.begin();) {
      --it;
      if (object.contains(std::string(*it))) return std::string(*it);
    }
    return {};
  };
  ordered result = ordered::object();
  const auto add_after = [&](std::string_view anchor) {
    for (const UnknownKey* u : mine) {
      if (anchor_of(*u) != anchor) continue;
      result[placeholder_name(placed.size())] = nullptr;
      placed.push_back(u);
    }
  };
  add_after("");
  for (auto& [name, value] : object.items()) {
    result[name] = std::move(value);
    add_after(name);
  }
  object = std::move(result);
}

}  // namespace

std::string unknown_key_entry(std::string_view list, std::string_view name, std::size_t rank) {
  return rank > 1 ? fmt::format("{} {} #{}", list, name, rank) : fmt::format("{} {}", list, name);
}

std::expected<std::string, std::string> try_write_config(const Config& config) {
  std::vector<const UnknownKey*> placed;
  ordered root = ordered::object();
  ordered hot_keys = ordered::array();
  std::map<HotkeyAction, std::size_t> actions_seen;
  for (const HotKey& hk : config.hot_keys) {
    ordered entry = ordered::object();
    entry["key"] = hk.key;
    entry["modifiers"] = hk.modifiers;
    entry["action"] = std::string(action_name(hk.action));
    place_unknown(entry, config.unknown_keys,
                  unknown_key_entry("hot_keys", action_name(hk.action), ++actions_seen[hk.action]), kHotKeyOrder,
                  placed);
    hot_keys.push_back(std::move(entry));
  }
  root["hot_keys"] = std::move(hot_keys);
  root["rozu_order"] = config.rozu_order;
  root["accounts"] = config.accounts;
  root["x"] = config.x ? ordered(*config.x) : ordered(nullptr);
  root["y"] = config.y ? ordered(*config.y) : ordered(nullptr);
  ordered colors = ordered::object();
  for (const auto& [name, colour] : config.character_colors) colors[name] = colour;
  root["character_colors"] = std::move(colors);
  // The options, each only when it differs from its default.
  if (config.hotkeys_only_in_game) root["hotkeys_only_in_game"] = true;
  if (!config.character_hotkeys.empty()) {
    ordered keys = ordered::object();
    for (const CharacterHotkey& c : config.character_hotkeys) keys[c.name] = c.key;
    root["character_hotkeys"] = std::move(keys);
  }
  if (!config.cycle_groups.empty()) {
    ordered groups = ordered::array();
    std::map<std::string, std::size_t> names_seen;
    for (const CycleGroup& g : config.cycle_groups) {
      ordered entry = ordered::object();
      entry["name"] = g.name;
      entry["members"] = g.members;
      entry["next"] = g.next;
      entry["back"] = g.back;
      place_unknown(entry, config.unknown_keys, unknown_key_entry("cycle_groups", g.name, ++names_seen[g.name]),
                    kGroupOrder, placed);
      groups.push_back(std::move(entry));
    }
    root["cycle_groups"] = std::move(groups);
  }
  if (config.restore_minimized) root["restore_minimized"] = true;
  if (config.hide_when_not_in_game) root["hide_when_not_in_game"] = true;
  if (!config.toggle_bar_hotkey.empty()) root["toggle_bar_hotkey"] = config.toggle_bar_hotkey;
  if (config.minimize_inactive) root["minimize_inactive"] = true;
  if (!config.never_minimize.empty()) root["never_minimize"] = config.never_minimize;
  if (!config.extra_hotkeys.empty()) {
    ordered extras = ordered::array();
    for (const ExtraHotkey& e : config.extra_hotkeys) {
      ordered entry = ordered::object();
      entry["keys"] = e.keys;
      entry["action"] = e.action;
      place_unknown(entry, config.unknown_keys, unknown_key_entry("extra_hotkeys", std::to_string(extras.size()), 1),
                    kExtraOrder, placed);
      extras.push_back(std::move(entry));
    }
    root["extra_hotkeys"] = std::move(extras);
  }
  if (config.attention_marks) root["attention_marks"] = true;
  if (config.focus_on_attention) root["focus_on_attention"] = true;
  if (!config.tray_icon) root["tray_icon"] = false;
  place_unknown(root, config.unknown_keys, "", kTopOrder, placed);
  try {
    std::string text = root.dump(2, ' ', false, ordered::error_handler_t::strict);
    for (std::size_t i = 0; i < placed.size(); ++i) {
      const std::string member = ordered(placeholder_name(i)).dump() + ": null";
      const std::size_t at = text.find(member);
      if (at == std::string::npos || text.find(member, at + 1) != std::string::npos) {
        return std::unexpected(fmt::format("cannot place the unknown key \"{}\"", placed[i]->name));
      }
      text.replace(at, member.size(), ordered(placed[i]->name).dump(-1, ' ', false, ordered::error_handler_t::strict) +
                                          ": " + placed[i]->value);
    }
    return text;
  } catch (const ordered::exception& e) {
    std::string_view what = e.what();
    if (const auto close = what.find("] "); close != std::string_view::npos) what.remove_prefix(close + 2);
    return std::unexpected(std::string(what));
  }
}

std::string write_config(const Config& config) {
  auto text = try_write_config(config);
  return text ? std::move(*text) : std::string();
}

}  // namespace tarvo
