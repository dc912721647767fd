// The settings panel's editable draft: six free texts, built from a
// configuration and parsed back into one with fixed (Spanish) error texts.
#pragma once

#include <expected>
#include <string>
#include <string_view>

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

  friend bool operator==(const ConfigDraft&, const ConfigDraft&) = default;
};

ConfigDraft draft_from_config(const Config& config);

// The new configuration, or the first error: "X inválido", "Y inválido", or an
// error of parse_hotkey_text. `accounts` and `character_colors` come from `current`.
std::expected<Config, std::string> draft_to_config(const ConfigDraft& draft, const Config& current);

// MOD+MOD+KEY text (trimmed, upper-cased) to a binding. Errors: "Hotkey vacía",
// "Tecla inválida", and "Hotkey inválida" for a modifier other than ALT, CTRL
// (or CONTROL, kept as CTRL) and SHIFT, so that an unknown modifier never
// silently turns into a bare system-wide key. Empty parts are dropped.
std::expected<HotKey, std::string> parse_hotkey_text(std::string_view text, HotkeyAction action);

// The quick check that colours the hotkey inputs: empty, or modifiers from
// ALT, CTRL, SHIFT, CONTROL and one key from A-Z, 0-9, F1-F12.
bool is_valid_hotkey_text(std::string_view text);

}  // namespace tarvo
