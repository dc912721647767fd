#include "lib.hpp"

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "logging.hpp"
#include "utils.hpp"

namespace tarvo {
namespace {

struct ConfigState {
  SharedMutex lock;
  Config value;
};

// Created once and never destroyed before the process ends (the test seam
// below may drop it between tests).
std::atomic<ConfigState*> g_config{nullptr};
std::mutex g_config_creation;
std::function<Config()> g_config_loader;

// Held by update_config from its read to its swap; never by readers. Taken
// before CONFIG's own lock, never the other way round.
std::mutex g_config_writes;
// The save update_config uses when given none (a test may set it).
ConfigSaveFn g_config_save;

ConfigState& config_state() {
  if (ConfigState* state = g_config.load(std::memory_order_acquire)) return *state;
  std::lock_guard creation(g_config_creation);
  ConfigState* state = g_config.load(std::memory_order_acquire);
  if (state == nullptr) {
    state = new ConfigState{{}, g_config_loader ? g_config_loader() : load_config()};
    g_config.store(state, std::memory_order_release);
  }
  return *state;
}

}  // namespace

Config read_config() {
  ConfigState& state = config_state();
  auto guard = state.lock.read();
  if (guard.poisoned()) {
    TZ_WARN("tarvo_rozu", "CONFIG read lock poisoned, recovering with inner value");
  }
  return state.value;
}

Config replace_config(Config config) {
  ConfigState& state = config_state();
  auto guard = state.lock.write();
  if (guard.poisoned()) {
    TZ_WARN("tarvo_rozu", "CONFIG write lock poisoned, recovering with inner value");
  }
  std::swap(state.value, config);
  return config;
}

std::expected<ConfigUpdate, ConfigUpdateError> update_config(const ConfigEdit& edit, const ConfigSaveFn& save) {
  std::lock_guard writing(g_config_writes);
  auto next = edit(read_config());
  if (!next) return std::unexpected(ConfigUpdateError{ConfigRefused{std::move(next.error())}});
  const ConfigSaveFn& write = save ? save : g_config_save;
  if (auto saved = write ? write(*next) : save_config(*next); !saved) {
    return std::unexpected(ConfigUpdateError{std::move(saved.error())});
  }
  Config previous = replace_config(*next);
  return ConfigUpdate{std::move(previous), std::move(*next)};
}

// The test seam over CONFIG. No production header declares these: tests reach
// them through tests/support/config_state.hpp.
namespace testing {

void reset_config(std::function<Config()> loader) {
  std::lock_guard writing(g_config_writes);
  std::lock_guard creation(g_config_creation);
  delete g_config.exchange(nullptr, std::memory_order_acq_rel);
  g_config_loader = std::move(loader);
  g_config_save = {};
}

void set_config_save(ConfigSaveFn save) {
  std::lock_guard writing(g_config_writes);
  g_config_save = std::move(save);
}

SharedMutex& config_lock() { return config_state().lock; }

}  // namespace testing
}  // namespace tarvo
