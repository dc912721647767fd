// The configuration of one run (ConfigStore) and update, the one path by which
// a change is saved. Startup creates the store from the loaded file and hands
// it by reference to whoever reads or changes the configuration.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/error.hpp"
#include "log/locks.hpp"
#include "models/config.hpp"

namespace tarvo {

namespace testing {
struct ConfigStoreProbe;  // tests reach the lock through it
}

// Builds the next configuration from the latest one, or refuses with a text.
using ConfigEdit = std::function<std::expected<Config, std::string>(const Config& latest)>;
// Writes the file.
using ConfigSaveFn = std::function<std::expected<void, AppError>(const Config&)>;

// The configuration just before and just after a saved change.
struct ConfigUpdate {
  Config previous;
  Config current;
};

// The edit's own refusal.
struct ConfigRefused {
  std::string reason;
};
// Why update left the file and the store as they were: the edit refused, or
// the save failed.
using ConfigUpdateError = std::variant<ConfigRefused, AppError>;

// Reads copy the configuration out under a shared lock held only for the
// copy. Every change that is saved to the file goes through update, one at a
// time, and is applied to the configuration as the previous change left it,
// so two writers (a colour choice and a settings save) never undo each
// other's change.
class ConfigStore {
 public:
  // `save` writes the file for update (save_config when empty).
  explicit ConfigStore(Config initial, ConfigSaveFn save = {});
  ConfigStore(const ConfigStore&) = delete;
  ConfigStore& operator=(const ConfigStore&) = delete;

  // A complete, independent copy of the current configuration.
  Config read() const;
  // Installs `config` and returns the previous one. Does not write the file
  // and does not wait for update: a change that must reach the file goes
  // through update.
  Config replace(Config config);
  // Under the writers' lock: applies `edit` to the current configuration,
  // saves the result (with `save`, else the store's own) and, once saved,
  // installs it. Readers are never held up by a save. `edit` must not call
  // update on the same store.
  std::expected<ConfigUpdate, ConfigUpdateError> update(const ConfigEdit& edit, const ConfigSaveFn& save = {});

  // What the start found wrong with the file, for the settings panel's notice.
  void note_load_damage(std::optional<ConfigDamage> damage) { load_damage_ = std::move(damage); }
  const std::optional<ConfigDamage>& load_damage() const { return load_damage_; }
  // The keys the start found in the file that the program does not know.
  void note_unknown_keys(std::vector<UnknownKeyFound> found) { unknown_keys_ = std::move(found); }
  const std::vector<UnknownKeyFound>& unknown_keys() const { return unknown_keys_; }

 private:
  friend struct testing::ConfigStoreProbe;

  SharedGuarded<Config> current_;
  // The writers' turn and the save they use: update holds it from its read
  // to its swap, and takes it before current_'s lock, never the other way.
  Guarded<ConfigSaveFn> writer_;
  std::optional<ConfigDamage> load_damage_;  // set once at start, before other threads read it
  std::vector<UnknownKeyFound> unknown_keys_;  // likewise
};

}  // namespace tarvo
