// The user's settings and their JSON file: strict reading, exact writing, the
// built-in default, load with backup of a corrupted file, and atomic save.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "error.hpp"
#include "models/hotkey.hpp"
#include "models/options.hpp"

namespace tarvo {

struct Config {
  std::vector<HotKey> hot_keys;
  std::vector<std::string> rozu_order;
  std::uint32_t accounts = 0;
  std::map<std::string, std::uint8_t> character_colors;
  std::optional<std::int32_t> x;
  std::optional<std::int32_t> y;
  // The options (models/options.hpp); each off or empty unless the file says otherwise.
  bool hotkeys_only_in_game = false;
  std::vector<CharacterHotkey> character_hotkeys;
  std::vector<CycleGroup> cycle_groups;
  bool restore_minimized = false;

  friend bool operator==(const Config&, const Config&) = default;
};

// The built-in default configuration text (460 bytes).
extern const std::string_view DEFAULT_CONFIG;

// Strict reading: the error text names the problem with its line and column.
// A bad value of an option key is no error: it turns off only that option
// (or drops that entry) and adds a warning, with its line and column, to
// `warnings` when given. So does a key of an option that an earlier binding
// uses (the later binding is dropped; the three hotkeys always keep theirs).
std::expected<Config, std::string> parse_config(std::string_view text, std::vector<std::string>* warnings = nullptr);
// Two-space pretty form, keys in file order, no line break after the final
// brace. An option is written only when it differs from its default, after
// the other keys, so a file without options reads as it always did.
// The error names the problem (a text that is not valid UTF-8).
std::expected<std::string, std::string> try_write_config(const Config& config);
// As above; empty text when the record cannot be turned into text.
std::string write_config(const Config& config);

std::expected<std::filesystem::path, AppError> config_dir();
Config load_config();
std::expected<void, AppError> save_config(const Config& config);

}  // namespace tarvo
