#include "lib.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "logging.hpp"
#include "utils.hpp"

namespace tarvo {

std::string_view kind_name(AppErrorKind kind) {
  switch (kind) {
    case AppErrorKind::Config: return "Config";
    case AppErrorKind::System: return "System";
    case AppErrorKind::AlreadyRunning: return "AlreadyRunning";
    case AppErrorKind::LockFile: return "LockFile";
    case AppErrorKind::Io: return "Io";
    case AppErrorKind::Json: return "Json";
    case AppErrorKind::Ui: return "Ui";
    case AppErrorKind::EventBus: return "EventBus";
    case AppErrorKind::Hotkey: return "Hotkey";
    case AppErrorKind::LockPoisoned: return "LockPoisoned";
    case AppErrorKind::InvalidState: return "InvalidState";
  }
  return "Unknown";
}

std::string AppError::message() const {
  switch (kind) {
    case AppErrorKind::Config: return fmt::format("Configuration error: {}", detail);
    case AppErrorKind::System: return fmt::format("System error: {}", detail);
    case AppErrorKind::AlreadyRunning: return "Application already running";
    case AppErrorKind::LockFile: return fmt::format("Lock file error: {}", detail);
    case AppErrorKind::Io: return fmt::format("IO error: {}", detail);
    case AppErrorKind::Json: return fmt::format("JSON error: {}", detail);
    case AppErrorKind::Ui: return fmt::format("UI error: {}", detail);
    case AppErrorKind::EventBus: return fmt::format("Event bus error: {}", detail);
    case AppErrorKind::Hotkey: return fmt::format("Hotkey error: {}", detail);
    case AppErrorKind::LockPoisoned: return fmt::format("Lock poisoned: {}", detail);
    case AppErrorKind::InvalidState: return fmt::format("Invalid state: {}", detail);
  }
  return detail;
}

}  // namespace tarvo

// ---------------------------------------------------------------- CONFIG

namespace tarvo {
namespace {

struct ConfigState {
  SharedMutex lock;
  Config value;
};

// Created once and never destroyed before the process ends (tests may drop it
// through testing::reset_config).
std::atomic<ConfigState*> g_config{nullptr};
std::mutex g_config_creation;
std::function<Config()> g_config_loader;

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

namespace testing {

void reset_config(std::function<Config()> loader) {
  std::lock_guard creation(g_config_creation);
  delete g_config.exchange(nullptr, std::memory_order_acq_rel);
  g_config_loader = std::move(loader);
}

SharedMutex& config_lock() { return config_state().lock; }

}  // namespace testing
}  // namespace tarvo
