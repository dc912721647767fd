// The written form of the configuration: two-space JSON, keys in file order,
// the options only where they differ from their defaults.
#include "models/config.hpp"

#include <nlohmann/json.hpp>

namespace tarvo {

std::expected<std::string, std::string> try_write_config(const Config& config) {
  using ordered = nlohmann::ordered_json;
  ordered root = ordered::object();
  ordered hot_keys = ordered::array();
  for (const HotKey& hk : config.hot_keys) {
    ordered entry = ordered::object();
    entry["key"] = hk.key;
    entry["modifiers"] = hk.modifiers;
    entry["action"] = std::string(action_name(hk.action));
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
    for (const CycleGroup& g : config.cycle_groups) {
      ordered entry = ordered::object();
      entry["name"] = g.name;
      entry["members"] = g.members;
      entry["next"] = g.next;
      entry["back"] = g.back;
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
      extras.push_back(std::move(entry));
    }
    root["extra_hotkeys"] = std::move(extras);
  }
  if (config.attention_marks) root["attention_marks"] = true;
  if (config.focus_on_attention) root["focus_on_attention"] = true;
  if (!config.tray_icon) root["tray_icon"] = false;
  try {
    return root.dump(2, ' ', false, ordered::error_handler_t::strict);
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
