// The real observation path for tests under Wine: a runtime, the window bus,
// the Win32 window system, the hook thread and a started observer bridge.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "models/config_store.hpp"
#include "observers/bridge.hpp"
#include "observers/win32/hook_platform_win32.hpp"
#include "observers/windows_observer.hpp"
#include "os/win32/message_thread.hpp"
#include "system/window_system.hpp"

namespace tarvo::testing {

// The registry's entry for `id`, if any.
inline std::optional<TabInstance> find_tab(WindowBus& bus, WindowId id) {
  for (auto& t : bus.window_snapshot()) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

struct Observation {
  // The configuration the observer orders its listings by; it outlives the runtime.
  ConfigStore config{Config{}};
  // The hook state of this observation alone (the program's is process-wide).
  std::unique_ptr<hooks::HookGlobals> globals = std::make_unique<hooks::HookGlobals>();
  std::unique_ptr<rt::Runtime> runtime;
  std::shared_ptr<WindowBus> bus = std::make_shared<WindowBus>();
  std::shared_ptr<WindowSystem> windows = make_win32_window_system();
  std::shared_ptr<win32::MessageThread> hook_thread;
  std::unique_ptr<ObserverBridge> bridge;

  // Creates and starts the bridge; `prepare` sees each observer it builds.
  static std::unique_ptr<Observation> start(ObserverSettings settings = {},
                                            std::function<void(WindowsObserver&)> prepare = {}) {
    auto o = std::make_unique<Observation>();
    o->runtime = std::move(*rt::Runtime::create());
    o->hook_thread = std::move(*win32::MessageThread::start("tarvo-hooks"));
    rt::Runtime& rt_ref = *o->runtime;
    hooks::HookGlobals& globals = *o->globals;
    const ConfigStore& config = o->config;
    auto make_observer = [&rt_ref, &globals, &config, windows = o->windows, thread = o->hook_thread, settings,
                          prepare]() -> std::unique_ptr<WindowObserver> {
      auto observer = std::make_unique<WindowsObserver>(rt_ref, windows, config,
                                                        make_win32_hook_platform(thread, globals), globals, settings);
      if (prepare) prepare(*observer);
      return observer;
    };
    auto created = o->runtime->drive(ObserverBridge::create(*o->runtime, o->bus, make_observer));
    if (!created) return nullptr;
    o->bridge = std::move(*created);
    if (!o->runtime->drive(o->bridge->start())) return nullptr;
    return o;
  }

  // Stops the bridge (removing the hooks); false when that failed.
  bool stop() { return static_cast<bool>(runtime->drive(bridge->stop())); }

  ~Observation() {
    if (runtime) runtime->shutdown();
  }
};

}  // namespace tarvo::testing
