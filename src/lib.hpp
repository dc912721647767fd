// The shared configuration state (CONFIG): its accessors and update_config, the
// one path by which a change is saved. The error kinds (error.hpp) and the
// configuration record (models/config.hpp) sit below it; this header only adds
// the process-wide copy.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <variant>

#include "error.hpp"
#include "models/config.hpp"

namespace tarvo {

// ------------------------------------------------------------------ CONFIG
// The process-wide configuration: created once, on first use, by load_config;
// behind a blocking read/write lock held only for a copy or a swap.

// A complete, independent copy of the current configuration.
Config read_config();
// Installs `config` as the current configuration and returns the previous one.
// Does not write the file and does not wait for update_config: a change that
// must reach the file goes through update_config.
Config replace_config(Config config);

// ------------------------------------------------------------------ writes
// Every change that is saved to the file goes through update_config, one at a
// time, and is applied to the configuration as the previous change left it,
// so two writers never undo each other's change.

// Builds the next configuration from the latest one, or refuses with a text.
using ConfigEdit = std::function<std::expected<Config, std::string>(const Config& latest)>;
// Writes the file.
using ConfigSaveFn = std::function<std::expected<void, AppError>(const Config&)>;

// The shared configuration just before and just after a saved change.
struct ConfigUpdate {
  Config previous;
  Config current;
};

// The edit's own refusal.
struct ConfigRefused {
  std::string reason;
};
// Why update_config left the file and the shared configuration as they were:
// the edit refused, or the save failed.
using ConfigUpdateError = std::variant<ConfigRefused, AppError>;

// Under the writers' lock: applies `edit` to the current configuration, saves
// the result with `save` (save_config when empty) and, once saved, installs it.
// Readers are never held up by a save. `edit` must not call update_config.
std::expected<ConfigUpdate, ConfigUpdateError> update_config(const ConfigEdit& edit, const ConfigSaveFn& save = {});

}  // namespace tarvo
