/*
 * Derives key bindings from a configuration, keeps a key from serving two of them, and converts
 * cycle groups to and from the panel's text. binding_uses lists the bindings in priority order,
 * and conflicts_of walks that list for both first_conflict, which only reports, and
 * drop_conflicts, which edits the configuration. hotkey_set_of builds the set to register from the
 * same key texts but does not look for conflicts, so drop_conflicts has to run first where one use
 * per key matters. Key texts of options pass through hotkey_of_text on each of these paths.
 */
#include "models/options.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "models/config.hpp"
#include "models/config_draft.hpp"
#include "base/unicode.hpp"

namespace tarvo {

std::string_view bound_action_name(const BoundAction& action) {
  if (const auto* a = std::get_if<HotkeyAction>(&action)) return action_name(*a);
  if (std::holds_alternative<FocusCharacter>(action)) return "FocusCharacter";
  if (std::holds_alternative<ToggleBar>(action)) return "ToggleBar";
  // The tests above leave CycleStep as the only alternative, so std::get cannot throw here for a
  // variant that holds a value. A new alternative in BoundAction needs its own test before this
  // line.
  return std::get<CycleStep>(action).back ? "GroupBack" : "GroupNext";
}

bool is_extra_action(std::string_view name) {
  return name == "NextWindow" || name == "BackWindow" || name == "Exit" || name == "ToggleBar";
}

// NextWindow only fills the parser's action parameter; callers pair the key with their own action.
// Empty and unparsable texts both give nothing, so callers that must tell them apart check for
// empty first, as group_key does.
std::optional<HotKey> hotkey_of_text(std::string_view text) {
  if (text::trim(text).empty() || !is_valid_option_key_text(text)) return std::nullopt;
  auto parsed = parse_hotkey_text(text, HotkeyAction::NextWindow);
  if (!parsed) return std::nullopt;
  return std::move(*parsed);
}

// ------------------------------------------------------------ one key, one use

namespace {

// An option without a usable key yields no use, so two unset keys never conflict with each other.
// The action is a filler, since only UseKind::Hotkey reads it.
std::optional<BindingUse> option_use(UseKind kind, std::string owner, std::size_t index, std::string_view text) {
  const std::optional<HotKey> hotkey = hotkey_of_text(text);
  if (!hotkey) return std::nullopt;
  const std::optional<HotkeyRegistration> registration = registration_of(*hotkey, /*option_keys=*/true);
  if (!registration) return std::nullopt;
  return BindingUse{kind, HotkeyAction::NextWindow, std::move(owner), index, registration->id, hotkey_text(*hotkey)};
}

}  // namespace

std::vector<BindingUse> binding_uses(const Config& config) {
  std::vector<BindingUse> uses;
  for (std::size_t i = 0; i < config.hot_keys.size(); ++i) {
    const HotKey& hk = config.hot_keys[i];
    // Registered without the option keys, so a hot_keys entry on "MOUSE4" or "F13" gives no use
    // and does not take that key from an option.
    if (const auto registration = registration_of(hk)) {
      uses.push_back(BindingUse{UseKind::Hotkey, hk.action, {}, i, registration->id, hotkey_text(hk)});
    }
  }
  for (std::size_t i = 0; i < config.character_hotkeys.size(); ++i) {
    // The index is the entry's place in its own list, counting entries that give no use;
    // drop_conflicts finds the entry by it.
    const CharacterHotkey& c = config.character_hotkeys[i];
    if (auto use = option_use(UseKind::Character, c.name, i, c.key)) uses.push_back(std::move(*use));
  }
  for (std::size_t i = 0; i < config.cycle_groups.size(); ++i) {
    const CycleGroup& g = config.cycle_groups[i];
    // Next goes before back, so a group with one key in both directions keeps next and loses back.
    if (auto use = option_use(UseKind::GroupNext, g.name, i, g.next)) uses.push_back(std::move(*use));
    if (auto use = option_use(UseKind::GroupBack, g.name, i, g.back)) uses.push_back(std::move(*use));
  }
  if (auto use = option_use(UseKind::ToggleBar, {}, 0, config.toggle_bar_hotkey)) uses.push_back(std::move(*use));
  for (std::size_t i = 0; i < config.extra_hotkeys.size(); ++i) {
    const ExtraHotkey& e = config.extra_hotkeys[i];
    if (auto use = option_use(UseKind::Extra, e.action, i, e.keys)) uses.push_back(std::move(*use));
  }
  return uses;
}

namespace {

// Each use against the uses kept before it: a later use of a key taken by a
// kept one is dropped, unless both are among the three hotkeys and
// `among_hotkeys` is off (at load those stay as they always were: the second
// fails to register). A dropped use never takes a key from a later one.
std::vector<HotkeyConflict> conflicts_of(std::vector<BindingUse> uses, bool first_only, bool among_hotkeys) {
  std::vector<BindingUse> kept;
  std::vector<HotkeyConflict> dropped;
  for (BindingUse& use : uses) {
    // With `among_hotkeys` off, two hotkeys on F1 are both kept, and a character on F1 then
    // conflicts with the first of them. Comparing ids rather than texts makes CTRL+1 and CONTROL+1
    // the same key.
    const auto earlier = std::find_if(kept.begin(), kept.end(), [&](const BindingUse& k) {
      return k.id == use.id && (among_hotkeys || !(k.kind == UseKind::Hotkey && use.kind == UseKind::Hotkey));
    });
    if (earlier == kept.end()) {
      kept.push_back(std::move(use));
      continue;
    }
    // The kept use is copied because later uses are still compared with it; the dropped one can be
    // moved, as the loop is done with it.
    dropped.push_back(HotkeyConflict{*earlier, std::move(use)});
    if (first_only) break;
  }
  return dropped;
}

}  // namespace

std::optional<HotkeyConflict> first_conflict(const Config& config, bool among_hotkeys) {
  auto found = conflicts_of(binding_uses(config), /*first_only=*/true, among_hotkeys);
  if (found.empty()) return std::nullopt;
  return std::move(found.front());
}

std::vector<HotkeyConflict> drop_conflicts(Config& config) {
  std::vector<HotkeyConflict> dropped = conflicts_of(binding_uses(config), /*first_only=*/false, /*among_hotkeys=*/false);
  // Entries are marked first and erased after the loop, because erasing at once would shift the
  // later indices held in `dropped`. Groups stay in the list and only lose a key text, so they are
  // edited in place.
  std::vector<bool> drop_character(config.character_hotkeys.size(), false);
  std::vector<bool> drop_extra(config.extra_hotkeys.size(), false);
  for (const HotkeyConflict& c : dropped) {
    switch (c.second.kind) {
      case UseKind::Character: drop_character[c.second.index] = true; break;
      case UseKind::GroupNext: config.cycle_groups[c.second.index].next.clear(); break;
      case UseKind::GroupBack: config.cycle_groups[c.second.index].back.clear(); break;
      case UseKind::ToggleBar: config.toggle_bar_hotkey.clear(); break;
      case UseKind::Extra: drop_extra[c.second.index] = true; break;
      // Hotkeys come first in binding_uses, so the only uses kept before one are other hotkeys,
      // and those do not conflict while `among_hotkeys` is off.
      case UseKind::Hotkey: break;  // never dropped
    }
  }
  // The predicate ignores its argument and counts calls to match elements with flags, so it
  // depends on a front-to-back visit. The counter is captured by reference so that copies of the
  // predicate share it.
  std::size_t i = 0;
  std::erase_if(config.character_hotkeys, [&](const CharacterHotkey&) { return drop_character[i++]; });
  std::size_t j = 0;
  std::erase_if(config.extra_hotkeys, [&](const ExtraHotkey&) { return drop_extra[j++]; });
  return dropped;
}

std::string use_label(const BindingUse& use) {
  switch (use.kind) {
    case UseKind::Hotkey:
      switch (use.action) {
        case HotkeyAction::NextWindow: return "Next";
        case HotkeyAction::BackWindow: return "Back";
        case HotkeyAction::Exit: return "Exit";
      }
      return "Next";
    case UseKind::Character: return use.owner;
    case UseKind::GroupNext: return use.owner + " (siguiente)";
    case UseKind::GroupBack: return use.owner + " (anterior)";
    case UseKind::ToggleBar: return "Mostrar/ocultar barra";
    // The owner of an extra use is its action name, not a character or a group.
    case UseKind::Extra: return "extra " + use.owner;
  }
  return use.owner;
}

// The owner is not read here, so group names and the action of an extra key stay out of the log as
// well.
std::string use_log_label(const BindingUse& use) {
  switch (use.kind) {
    case UseKind::Hotkey: return fmt::format("hot_keys {}", action_name(use.action));
    case UseKind::Character: return "a character_hotkeys entry";
    case UseKind::GroupNext: return "the next key of a cycle_groups entry";
    case UseKind::GroupBack: return "the back key of a cycle_groups entry";
    case UseKind::ToggleBar: return "toggle_bar_hotkey";
    case UseKind::Extra: return "an extra_hotkeys entry";
  }
  return "a binding";
}

HotkeySet hotkey_set_of(const Config& config) {
  HotkeySet set;
  // Copied whole, including entries whose key gives no registration; the options below are
  // filtered by hotkey_of_text.
  set.hot_keys = config.hot_keys;
  set.only_in_game = config.hotkeys_only_in_game;
  set.bar_follows_front = config.hide_when_not_in_game;
  for (const CharacterHotkey& c : config.character_hotkeys) {
    if (auto hotkey = hotkey_of_text(c.key)) set.options.push_back(OptionBinding{std::move(*hotkey), FocusCharacter{c.name}});
  }
  for (const CycleGroup& g : config.cycle_groups) {
    if (auto next = hotkey_of_text(g.next)) {
      // Each direction carries its own copy of the members, so the set does not depend on the
      // configuration after this call.
      set.options.push_back(OptionBinding{std::move(*next), CycleStep{g.name, g.members, false}});
    }
    if (auto back = hotkey_of_text(g.back)) {
      set.options.push_back(OptionBinding{std::move(*back), CycleStep{g.name, g.members, true}});
    }
  }
  if (auto toggle = hotkey_of_text(config.toggle_bar_hotkey)) {
    set.options.push_back(OptionBinding{std::move(*toggle), ToggleBar{}});
  }
  for (const ExtraHotkey& e : config.extra_hotkeys) {
    auto hotkey = hotkey_of_text(e.keys);
    if (!hotkey) continue;
    // Tested by name first because action_from_name knows only the three hotkey actions. An entry
    // with any other name adds no binding.
    if (e.action == "ToggleBar") {
      set.options.push_back(OptionBinding{std::move(*hotkey), ToggleBar{}});
    } else if (const auto action = action_from_name(e.action)) {
      set.options.push_back(OptionBinding{std::move(*hotkey), *action});
    }
  }
  return set;
}

// ------------------------------------------------------------ the panel's text

std::string groups_text(const std::vector<CycleGroup>& groups) {
  std::string out;
  for (const CycleGroup& g : groups) {
    if (!out.empty()) out += '\n';
    out += g.name;
    out += ": ";
    for (std::size_t i = 0; i < g.members.size(); ++i) {
      if (i > 0) out += ", ";
      out += g.members[i];
    }
    if (!g.next.empty() || !g.back.empty()) {
      out += " = ";
      out += g.next;
      if (!g.back.empty()) {
        // The slash is written even without a next key, so that the parser reads the key as back:
        // " = / F2" splits into an empty next and F2.
        out += g.next.empty() ? "/ " : " / ";
        out += g.back;
      }
    }
  }
  return out;
}

namespace {

// A key text of a group line, normalised: empty stays empty.
std::expected<std::string, std::string> group_key(std::string_view raw) {
  const std::string_view trimmed = text::trim(raw);
  // This has to come before hotkey_of_text, which gives nothing for an empty text and would turn a
  // direction left without a key into an error.
  if (trimmed.empty()) return std::string();
  const std::optional<HotKey> hotkey = hotkey_of_text(trimmed);
  if (!hotkey) return std::unexpected(std::string("Hotkey inválida"));
  return hotkey_text(*hotkey);
}

}  // namespace

// All or nothing: the first bad line returns its error and the groups read before it are
// discarded. Names are not compared, so two lines may carry the same group name.
std::expected<std::vector<CycleGroup>, std::string> parse_groups_text(std::string_view text) {
  std::vector<CycleGroup> groups;
  std::size_t line_number = 0;
  for (std::string_view line : text::split(text, '\n')) {
    // Counted before blank lines are skipped, so the number in an error is the line as seen in the
    // text box.
    ++line_number;
    // Splitting at '\n' leaves a '\r' on each line of text with CRLF endings.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (text::trim(line).empty()) continue;
    const auto invalid = [&] { return std::unexpected(fmt::format("Grupo inválido (línea {})", line_number)); };

    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return invalid();
    CycleGroup group;
    group.name = std::string(text::trim(line.substr(0, colon)));
    std::string_view rest = line.substr(colon + 1);
    std::string_view keys;
    // The keys are cut off before the members are split, or the last member would include them: "
    // Kiwi, Lime = F1 / F2" leaves " Kiwi, Lime " and " F1 / F2".
    if (const std::size_t equals = rest.find('='); equals != std::string_view::npos) {
      keys = rest.substr(equals + 1);
      rest = rest.substr(0, equals);
    }
    for (std::string_view member : text::split(rest, ',')) {
      const std::string_view trimmed = text::trim(member);
      // Empty pieces are skipped, so "Kiwi,, Lime," gives two members.
      if (!trimmed.empty()) group.members.emplace_back(trimmed);
    }
    if (group.name.empty() || group.members.empty()) return invalid();

    const std::vector<std::string_view> directions = text::split(keys, '/');
    if (directions.size() > 2) return invalid();
    // Without an '=' the keys are empty, and this relies on split returning one empty piece for
    // them; both directions then stay without a key.
    auto next = group_key(directions[0]);
    if (!next) return std::unexpected(std::move(next.error()));
    group.next = std::move(*next);
    if (directions.size() == 2) {
      auto back = group_key(directions[1]);
      if (!back) return std::unexpected(std::move(back.error()));
      group.back = std::move(*back);
    }
    groups.push_back(std::move(group));
  }
  return groups;
}

}  // namespace tarvo
