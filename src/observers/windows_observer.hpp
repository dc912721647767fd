// The window observer: window-event hooks with their event task and
// watchdog, or the polling fallback, behind the WindowObserver operations.
// The operating system is reached through HookPlatform (hooks, the thread
// that owns them) and WindowSystem (listing), so the rules run anywhere.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "models/config_store.hpp"
#include "observers/hook_rules.hpp"
#include "observers/observer.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"
#include "log/locks.hpp"

namespace tarvo {

class HookPlatform {
 public:
  virtual ~HookPlatform() = default;
  // Installs one out-of-context hook for `event` on the thread that owns the
  // hooks; 0 on failure.
  virtual hooks::HookHandle install(std::uint32_t event) = 0;
  virtual void uninstall(hooks::HookHandle handle) = 0;
  // Runs `work` on the thread that owns the hooks (it pumps their reports);
  // false when that thread cannot take it.
  virtual bool run_on_hook_thread(std::function<void()> work) = 0;
  // Whether the hooks deliver only window creations (Wine).
  virtual bool creation_only_hooks() const = 0;
  // An environment variable; none when unset or not valid Unicode.
  virtual std::optional<std::string> env(std::string_view name) const = 0;
};

struct ObserverSettings {
  std::chrono::steady_clock::duration watchdog_period = std::chrono::seconds(5);
  std::chrono::steady_clock::duration poll_period = std::chrono::milliseconds(500);
};

namespace detail {
struct ObserverCore;
}

class WindowsObserver final : public WindowObserver {
 public:
  // `config` gives the tab order of each listing; it outlives the observer's tasks.
  WindowsObserver(rt::Runtime& runtime, std::shared_ptr<WindowSystem> windows, const ConfigStore& config,
                  std::shared_ptr<HookPlatform> platform, hooks::HookGlobals& globals = hooks::hook_globals(),
                  ObserverSettings settings = {});
  ~WindowsObserver() override;

  rt::Task<std::expected<void, ObserverError>> initialize() override;
  rt::Task<std::expected<void, ObserverError>> start_observing() override;
  rt::Task<std::expected<void, ObserverError>> stop_observing() override;
  bool is_observing() const override;
  void add_event_callback(ObserverCallback callback) override;
  rt::Task<std::expected<std::vector<TabInstance>, ObserverError>> get_windows() override;
  rt::Task<std::optional<TabInstance>> get_window_info(WindowId id) override;
  rt::Task<std::expected<void, ObserverError>> cleanup() override;

  bool hooks_active() const;
  // How many window-event hooks this observer has installed now.
  std::size_t installed_hooks() const;

 private:
  std::shared_ptr<detail::ObserverCore> core_;
};

}  // namespace tarvo
