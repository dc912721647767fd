// The player's options beyond the three hotkeys: a key per character, cycle
// groups over a few characters, hotkeys only while a game window is in front,
// and restoring a minimised client when switching to it. The records kept in
// the configuration, the bindings they give the hotkey service, and the rule
// that a key serves one binding only.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "models/hotkey.hpp"

namespace tarvo {

// One key that brings a character's client to the front. `key` is a hotkey
// text as the settings panel takes it ("ALT+F1").
struct CharacterHotkey {
  std::string name;
  std::string key;

  friend bool operator==(const CharacterHotkey&, const CharacterHotkey&) = default;
};

// Next and back over a few characters, in the order of `members`. A key text
// left empty gives that direction no key.
struct CycleGroup {
  std::string name;
  std::vector<std::string> members;
  std::string next;
  std::string back;

  friend bool operator==(const CycleGroup&, const CycleGroup&) = default;
};

// A key beside the three hotkeys: `keys` is an option's key text ("MOUSE5",
// "CTRL+F13"), `action` one of NextWindow, BackWindow, Exit and ToggleBar.
struct ExtraHotkey {
  std::string keys;
  std::string action;

  friend bool operator==(const ExtraHotkey&, const ExtraHotkey&) = default;
};

// Whether `name` is an action an extra_hotkeys entry may name.
bool is_extra_action(std::string_view name);

// ------------------------------------------------------------ actions

// Focus the client whose character is `name`.
struct FocusCharacter {
  std::string name;
  friend bool operator==(const FocusCharacter&, const FocusCharacter&) = default;
};

// One step of a cycle group, forward or back.
struct CycleStep {
  std::string group;
  std::vector<std::string> members;
  bool back = false;
  friend bool operator==(const CycleStep&, const CycleStep&) = default;
};

// Hide the bar, or show it again.
struct ToggleBar {
  friend bool operator==(const ToggleBar&, const ToggleBar&) = default;
};

// What a registered key does: one of the three actions, or an option's.
using BoundAction = std::variant<HotkeyAction, FocusCharacter, CycleStep, ToggleBar>;

// The name an action prints as in log fields: the action's own name, or
// "FocusCharacter", "GroupNext", "GroupBack", "ToggleBar" (no character name).
std::string_view bound_action_name(const BoundAction& action);

// An option's key: the parsed binding (its `action` unused) and what it does.
struct OptionBinding {
  HotKey hotkey;
  BoundAction action;
  friend bool operator==(const OptionBinding&, const OptionBinding&) = default;
};

// Everything the hotkey service registers.
struct HotkeySet {
  std::vector<HotKey> hot_keys;
  std::vector<OptionBinding> options;
  bool only_in_game = false;
  // The bar hides while another program is in front: the hotkey thread,
  // which follows the window in front, tells the bar.
  bool bar_follows_front = false;
  friend bool operator==(const HotkeySet&, const HotkeySet&) = default;
};

// The binding of an option's key text, when the text is one the service can
// register (is_valid_option_key_text, and not empty).
std::optional<HotKey> hotkey_of_text(std::string_view text);

// ------------------------------------------------------------ one key, one use

enum class UseKind : std::uint8_t { Hotkey, Character, GroupNext, GroupBack, ToggleBar, Extra };

// One binding of a key: a hotkey of hot_keys (by its action), a character's
// key (by the character) or a group's key (by the group).
struct BindingUse {
  UseKind kind = UseKind::Hotkey;
  HotkeyAction action = HotkeyAction::NextWindow;  // UseKind::Hotkey
  std::string owner;                               // the character or the group
  std::size_t index = 0;                           // in hot_keys, character_hotkeys or cycle_groups
  std::uint32_t id = 0;                            // hotkey_id of the key
  std::string text;                                // the key as MOD+KEY text

  friend bool operator==(const BindingUse&, const BindingUse&) = default;
};

struct HotkeyConflict {
  BindingUse first;
  BindingUse second;  // the later binding of the same key
};

// The uses of keys in the order that decides who keeps a key: hot_keys, then
// character_hotkeys, then each group's next and back, then toggle_bar_hotkey,
// then each extra_hotkeys entry. Keys that are not keys
// are left out.
struct Config;
std::vector<BindingUse> binding_uses(const Config& config);

// The first key bound twice where at least one of the two is an option's
// (two of the three hotkeys on one key stay as they always were at load: the
// second fails to register). With `among_hotkeys` two of the three hotkeys on
// one key are a conflict as well: the settings panel refuses any key bound
// twice.
std::optional<HotkeyConflict> first_conflict(const Config& config, bool among_hotkeys = false);

// Drops every option binding whose key an earlier binding uses (a character
// entry goes; a group loses that direction's key) and returns the conflicts,
// with indices as they were before the drop.
std::vector<HotkeyConflict> drop_conflicts(Config& config);

// How the settings panel names a use: "Next", "Back", "Exit", the character,
// the group with "(siguiente)" / "(anterior)", "Mostrar/ocultar barra", or
// an extra key with its action ("extra NextWindow").
std::string use_label(const BindingUse& use);
// How a log line names a use, without any character name: "hot_keys NextWindow",
// "a character_hotkeys entry", "the next key of a cycle_groups entry", ...
std::string use_log_label(const BindingUse& use);

// The set the hotkey service registers for a configuration.
HotkeySet hotkey_set_of(const Config& config);

// ------------------------------------------------------------ the panel's text

// One group per line: "Healers: Kiwi, Lime = CTRL+1 / CTRL+2" (" / back" and
// the whole " = ..." part may be left out when there is no key).
std::string groups_text(const std::vector<CycleGroup>& groups);
// The groups of that text; blank lines are skipped. Errors: "Grupo inválido
// (línea N)" for a line without a name and members, "Hotkey inválida" for a
// key the service cannot register.
std::expected<std::vector<CycleGroup>, std::string> parse_groups_text(std::string_view text);

}  // namespace tarvo
