/*
 * Update builds on the other two methods: it copies the configuration with read, edits and saves
 * that copy while current_ is unlocked, then installs it with replace. A poisoned current_ lock is
 * logged and its value still used.
 */
#include "models/config_store.hpp"

#include <utility>

#include "log/logging.hpp"

namespace tarvo {

ConfigStore::ConfigStore(Config initial, ConfigSaveFn save) : current_(std::move(initial)), writer_(std::move(save)) {}

Config ConfigStore::read() const {
  auto config = current_.read();
  if (config.poisoned()) {
    TZ_WARN("tarvo_rozu", "CONFIG read lock poisoned, recovering with inner value");
  }
  return *config;
}

Config ConfigStore::replace(Config config) {
  auto current = current_.write();
  if (current.poisoned()) {
    TZ_WARN("tarvo_rozu", "CONFIG write lock poisoned, recovering with inner value");
  }
  // After the swap the parameter holds the old configuration, ready to return.
  std::swap(*current, config);
  return config;
}

std::expected<ConfigUpdate, ConfigUpdateError> ConfigStore::update(const ConfigEdit& edit, const ConfigSaveFn& save) {
  auto own_save = writer_.lock();
  auto next = edit(read());
  if (!next) return std::unexpected(ConfigUpdateError{ConfigRefused{std::move(next.error())}});
  const ConfigSaveFn& write = save ? save : *own_save;
  // A failed save returns before replace, so readers keep the old configuration.
  if (auto saved = write ? write(*next) : save_config(*next); !saved) {
    return std::unexpected(ConfigUpdateError{std::move(saved.error())});
  }
  // Passes a copy, because the result below still needs *next.
  Config previous = replace(*next);
  return ConfigUpdate{std::move(previous), std::move(*next)};
}

}  // namespace tarvo
