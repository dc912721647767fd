// The settings panel's editable draft: six free texts, and the options' two
// switches and texts, built from a configuration and parsed back into one with
// fixed (Spanish) error texts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/config.hpp"
#include "models/hotkey.hpp"

namespace tarvo {

struct ConfigDraft {
  std::string rozu_order_text;
  std::string x_text;
  std::string y_text;
  std::string next_hotkey_text;
  std::string back_hotkey_text;
  std::string exit_hotkey_text;
  // The options ("Más opciones").
  bool hotkeys_only_in_game = false;
  bool restore_minimized = false;
  std::vector<CharacterHotkey> character_hotkey_texts;  // a key text per character, possibly empty
  std::string cycle_groups_text;                        // parse_groups_text's form
  bool hide_when_not_in_game = false;
  bool minimize_inactive = false;
  std::string toggle_bar_text;      // a hotkey text, possibly empty
  std::string never_minimize_text;  // names, comma-separated
  bool attention_marks = false;
  bool focus_on_attention = false;
  bool tray_icon = true;

  friend bool operator==(const ConfigDraft&, const ConfigDraft&) = default;
};

ConfigDraft draft_from_config(const Config& config);

// The new configuration, or the first error: "X inválido", "Y inválido", an
// error of parse_hotkey_text, "Hotkey inválida" for a character's key, an
// error of parse_groups_text ("Hotkey inválida" for the show/hide key too), or
// "Hotkey repetida KEY: USE y USE" for a key
// bound twice (two of the three hotkeys included). `accounts`,
// `character_colors`, `extra_hotkeys` and the unknown keys come from `current`.
std::expected<Config, std::string> draft_to_config(const ConfigDraft& draft, const Config& current);

// MOD+MOD+KEY text (trimmed, upper-cased) to a binding. Errors: "Hotkey vacía",
// "Tecla inválida", and "Hotkey inválida" for a modifier other than ALT, CTRL
// (or CONTROL, kept as CTRL) and SHIFT, so that an unknown modifier never
// silently turns into a bare system-wide key. Empty parts are dropped.
std::expected<HotKey, std::string> parse_hotkey_text(std::string_view text, HotkeyAction action);

// The quick check that colours the hotkey inputs: empty, or modifiers from
// ALT, CTRL, SHIFT, CONTROL and one key from A-Z, 0-9, F1-F12.
bool is_valid_hotkey_text(std::string_view text);
// The same for an option's key, which may also be F13-F24, MOUSE3, MOUSE4 or MOUSE5.
bool is_valid_option_key_text(std::string_view text);

// The first key bound twice in the draft, among the texts that are valid (what
// draft_to_config would refuse with "Hotkey repetida"); the panel marks both inputs.
std::optional<HotkeyConflict> draft_conflict(const ConfigDraft& draft);

// The key text of a character's row ("" when it has none).
std::string character_hotkey_text(const ConfigDraft& draft, std::string_view name);
// Sets the key text of a character's row, adding the row when it is new.
void set_character_hotkey_text(ConfigDraft& draft, std::string_view name, std::string text);

}  // namespace tarvo
