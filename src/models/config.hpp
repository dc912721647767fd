// The user's settings and their JSON file. The record is here; its three jobs
// each have a source file: strict reading (config_read.cpp), the written form
// (config_write.cpp), and the file itself with the built-in default, load with
// backup of a corrupted file and atomic save (config_file.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "models/hotkey.hpp"
#include "models/options.hpp"

namespace tarvo {

// A key of the file that the program does not know. It does nothing, and
// every save writes it back with its value as the player wrote it, after the
// known key it followed.
struct UnknownKey {
  std::string name;
  std::string value;  // the value's JSON text, byte for byte as in the file
  std::string after;  // the known key before it in its object; empty: the object's first
  // The object holding it: empty for the top level, else an entry of a list
  // whose members are fixed ("hot_keys Exit", "cycle_groups Healers",
  // "extra_hotkeys 0"; a second entry of the same name adds " #2").
  std::string entry;
  friend bool operator==(const UnknownKey&, const UnknownKey&) = default;
};

// The name of an entry of a list in UnknownKey::entry: the list, the entry's
// own name (its action, its name, its index) and, from the second entry of the
// same name on, its rank.
std::string unknown_key_entry(std::string_view list, std::string_view name, std::size_t rank);

// Where reading found an unknown key, and the known key of its object it most
// resembles (empty when none is close).
struct UnknownKeyFound {
  std::string name;
  std::size_t line = 0;  // from 1, of the key's opening quote
  std::size_t column = 0;
  std::string suggestion;
  friend bool operator==(const UnknownKeyFound&, const UnknownKeyFound&) = default;
};

struct Config {
  std::vector<HotKey> hot_keys;
  std::vector<std::string> rozu_order;
  std::uint32_t accounts = 0;
  std::map<std::string, std::uint8_t> character_colors;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  // The options (models/options.hpp); each off or empty unless the file says
  // otherwise, but for tray_icon.
  bool hotkeys_only_in_game = false;
  std::vector<CharacterHotkey> character_hotkeys;
  std::vector<CycleGroup> cycle_groups;
  bool restore_minimized = false;
  bool hide_when_not_in_game = false;
  std::string toggle_bar_hotkey;  // a hotkey text; empty: no key
  bool minimize_inactive = false;
  std::vector<std::string> never_minimize;  // character names
  std::vector<ExtraHotkey> extra_hotkeys;
  bool attention_marks = false;     // a mark on the tab of a client that flashes
  bool focus_on_attention = false;  // such a client comes to the front (with attention_marks)
  bool tray_icon = true;            // the icon in the notification area: the one option on by default
  // What the file holds that the program does not know, in file order.
  std::vector<UnknownKey> unknown_keys;

  friend bool operator==(const Config&, const Config&) = default;
};

// ------------------------------------------------------------------ reading

// Strict reading: the error text names the problem with its line and column.
// A bad value of an option key is no error: it turns off only that option
// (or drops that entry) and adds a warning, with its line and column, to
// `warnings` when given. So does a key of an option that an earlier binding
// uses (the later binding is dropped; the three hotkeys always keep theirs).
// A key the program does not know, at the top level or in an entry of
// "hot_keys", "cycle_groups" or "extra_hotkeys", is kept in `unknown_keys`
// and reported in `unknown` when given; given twice in one object, it is an
// error like any repeated key.
std::expected<Config, std::string> parse_config(std::string_view text, std::vector<std::string>* warnings = nullptr,
                                                std::vector<UnknownKeyFound>* unknown = nullptr);

// The known key of an object most like `name`: the same but for case, or a
// few letters apart; empty when none is close. `entry` as in UnknownKey.
std::string closest_known_key(std::string_view name, std::string_view entry);

// ---------------------------------------------------------- the written form

// Two-space pretty form, keys in file order, no line break after the final
// brace. An option is written only when it differs from its default, after
// the other keys, so a file without options reads as it always did. The
// unknown keys follow the known key they followed when read (or the nearest
// one written before it), their values as they were.
// The error names the problem (a text that is not valid UTF-8).
std::expected<std::string, std::string> try_write_config(const Config& config);
// As above; empty text when the record cannot be turned into text.
std::string write_config(const Config& config);

// ----------------------------------------------------------------- the file

// The built-in default configuration text (460 bytes).
extern const std::string_view DEFAULT_CONFIG;

// The folder of the file (created when missing).
std::expected<std::filesystem::path, AppError> config_dir();
// What a start found wrong with config.json: where reading it stopped, and
// the name of the copy kept of it (empty when no copy could be written).
struct ConfigDamage {
  std::size_t line = 0;  // from 1; 0 when the problem has no position
  std::size_t column = 0;
  std::string backup;
  friend bool operator==(const ConfigDamage&, const ConfigDamage&) = default;
};

// The file's configuration: the default (written out) when there is no file,
// the default when the file cannot be read (left as it is) or is corrupted
// (backed up first, then replaced by the default; `damage`, when given,
// receives what was wrong). Each key the file holds that the program does
// not know is logged at WARN, and reported in `unknown` when given.
Config load_config(std::optional<ConfigDamage>* damage = nullptr, std::vector<UnknownKeyFound>* unknown = nullptr);
// Writes the file atomically; saves never interleave.
std::expected<void, AppError> save_config(const Config& config);

}  // namespace tarvo
