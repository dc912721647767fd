// The configuration file: where it lives, loading it (the built-in default
// when it is missing, a backup of a corrupted one) and saving it atomically.
#include "models/config.hpp"

#include <chrono>
#include <cstdio>
#include <mutex>

#include <fmt/format.h>

#include "base/environment.hpp"
#include "log/logging.hpp"
#include "models/config_io.hpp"

namespace tarvo {

const std::string_view DEFAULT_CONFIG = R"({
    "hot_keys": [
        {
            "key": "1",
            "modifiers": ["ALT", "SHIFT"],
            "action": "NextWindow"
        },
        {
            "key": "2",
            "modifiers": ["ALT", "SHIFT"],
            "action": "BackWindow"
        },
        {
            "key": "C",
            "modifiers": ["ALT", "SHIFT"],
            "action": "Exit"
        }
    ],
    "rozu_order": [],
    "accounts": 8,
    "x": null,
    "y": null
})";

namespace {

// Process-wide: saves never interleave their writes to config.json.tmp.
std::mutex& save_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::uint64_t unix_seconds_now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

Config fallback_config() {
  auto parsed = parse_config(DEFAULT_CONFIG);
  if (parsed) return std::move(*parsed);
  TZ_ERROR("tarvo_rozu", "Failed to parse default config: {}", parsed.error());
  return Config{};
}

// The position a parse error names ("... at line L, column C ..."), its last one.
ConfigDamage damage_position(const std::string& error) {
  ConfigDamage damage;
  const std::size_t at = error.rfind("line ");
  if (at == std::string::npos) return damage;
  unsigned long line = 0;
  unsigned long column = 0;
  if (std::sscanf(error.c_str() + at, "line %lu, column %lu", &line, &column) == 2) {
    damage.line = line;
    damage.column = column;
  }
  return damage;
}

}  // namespace

std::expected<std::filesystem::path, AppError> config_dir() {
  const auto base = env::local_data_folder();
  if (!base) return std::unexpected(AppError::config("Could not determine local data directory"));
  std::filesystem::path dir = *base / "tarvo_rozu";
  if (config_io::exists(dir)) return dir;
  if (auto made = config_io::create_directories(dir); !made) return std::unexpected(AppError::io(made.error()));
  return dir;
}

std::expected<void, AppError> save_config(const Config& config) {
  std::lock_guard serialised(save_mutex());
  auto dir = config_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  auto text = try_write_config(config);
  if (!text) return std::unexpected(AppError::json(std::move(text.error())));
  const std::filesystem::path target = *dir / "config.json";
  const std::filesystem::path tmp = *dir / fmt::format("{}.tmp", "config.json");
  if (auto written = config_io::write_and_replace(tmp, target, *text); !written) {
    return std::unexpected(AppError::io(std::move(written.error())));
  }
  return {};
}

Config load_config(std::optional<ConfigDamage>* damage, std::vector<UnknownKeyFound>* unknown) {
  const auto dir = config_dir();
  if (!dir) return fallback_config();
  const std::filesystem::path file = *dir / "config.json";

  auto text = config_io::read_file(file);
  if (!text && !text.error().missing) {
    // A file may be there (held open by another program, access denied, a read
    // error): it stays untouched until the user saves from the settings panel.
    TZ_WARN("tarvo_rozu::config", "Could not read config file, using defaults and leaving the file as it is: {}",
            text.error().message);
    return fallback_config();
  }
  if (!text) {
    // No file yet: write the default.
    auto defaults = parse_config(DEFAULT_CONFIG);
    if (!defaults) return fallback_config();
    if (save_config(*defaults)) return std::move(*defaults);
    return fallback_config();
  }

  std::vector<std::string> warnings;
  std::vector<UnknownKeyFound> unknown_found;
  auto parsed = parse_config(*text, &warnings, &unknown_found);  // malformed UTF-8 is refused here, like any other corruption
  if (parsed) {
    // A bad option only turns itself off, and an unknown key does nothing: the file stays as it is.
    for (const std::string& warning : warnings) TZ_WARN("tarvo_rozu::config", "Config option ignored: {}", warning);
    for (const UnknownKeyFound& key : unknown_found) {
      TZ_WARN("tarvo_rozu::config", "Config key unknown, ignored and kept: \"{}\" at line {}, column {}{}", key.name,
              key.line, key.column,
              key.suggestion.empty() ? std::string() : fmt::format(": did you mean \"{}\"?", key.suggestion));
    }
    if (unknown) *unknown = std::move(unknown_found);
    return std::move(*parsed);
  }

  TZ_WARN("tarvo_rozu::config", "Config file corrupted, using defaults: {}", parsed.error());
  ConfigDamage found = damage_position(parsed.error());
  // The backup holds the bytes just read, and the file is replaced only once
  // the backup is on disk.
  std::filesystem::path backup = file;
  backup.replace_extension(fmt::format("json.bak.{}", unix_seconds_now()));
  if (auto written = config_io::write_file(backup, *text); !written) {
    TZ_WARN("tarvo_rozu::config", "Could not back up corrupted config: {}", written.error());
    if (damage) *damage = std::move(found);
    return fallback_config();
  }
  found.backup = config_io::display(backup.filename());
  if (damage) *damage = std::move(found);
  TZ_INFO("tarvo_rozu::config", "Corrupted config backed up to {}", config_io::display(backup));
  auto defaults = parse_config(DEFAULT_CONFIG);
  if (!defaults) return fallback_config();
  (void)save_config(*defaults);
  return std::move(*defaults);
}

}  // namespace tarvo
