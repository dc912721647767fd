#include "app/startup.hpp"

#include <cstdlib>
#include <memory>
#include <optional>

#include "events/registry.hpp"
#include "events/tab_order.hpp"
#include "models/config_store.hpp"
#include "log/logging.hpp"
#include "hotkeys/hotkey_service.hpp"
#include "runtime/runtime.hpp"
#include "log/locks.hpp"

#ifdef _WIN32
#include <windows.h>

#include "observers/bridge.hpp"
#include "observers/exit_watch.hpp"
#include "observers/hook_rules.hpp"
#include "observers/title_poller.hpp"
#include "observers/win32/hook_platform_win32.hpp"
#include "observers/windows_observer.hpp"
#include "os/win32/message_thread.hpp"
#include "system/window_system.hpp"
#include "views/main_window.hpp"
#endif

namespace tarvo {

void seed_registry(const std::vector<TabInstance>& windows,
                   const std::function<std::expected<void, EventBusError>(TabInstance)>& report) {
  for (const auto& instance : windows) {
    auto reported = report(instance);
    if (!reported) {
      TZ_ERROR("tarvo_rozu::startup", "Failed to seed window", log::kv("id", instance.id),
               log::kv("error", reported.error().message()));
    }
  }
}

#ifdef _WIN32

std::expected<void, std::string> run_startup() {
  // The run's configuration, created in its phase below and handed by
  // reference to whoever reads or changes it. Declared before everything else
  // so that it goes after everything else, on every way out: no thread or task
  // that reads it outlives it.
  std::optional<ConfigStore> config;
  // Declared next so that it goes next to last: the hotkey thread outlives the
  // runtime and the action task that uses it.
  std::unique_ptr<HotkeyService> hotkey_service;

  // Runtime: two named workers with timers and I/O, and one thread for
  // blocking work (the title poller's window listing, one at a time every
  // 2.5 s: a second thread would only wait).
  rt::Runtime::Options options;
  options.blocking_threads = 1;
  auto built = rt::Runtime::create(options);
  if (!built) return std::unexpected(built.error());
  std::unique_ptr<rt::Runtime> runtime = std::move(*built);

  // The window system and the window bus with its empty registry.
  std::shared_ptr<WindowSystem> windows = make_win32_window_system(runtime->executor());
  auto bus = std::make_shared<WindowBus>("window_system", WindowBus::kCapacity, WindowBus::kMaxSubscribers);

  // Hotkeys: the hotkey service with its thread (without it the program does
  // not run; it goes last, after the runtime and its action task), the action
  // queue and the action task on the runtime.
  auto hotkeys = HotkeyService::start(windows);
  if (!hotkeys) {
    TZ_ERROR("tarvo_rozu::startup", "Failed to initialize hotkey system", log::kv("error", hotkeys.error()));
    bus.reset();
    windows.reset();
    runtime->shutdown();
    return std::unexpected(hotkeys.error());
  }
  hotkey_service = std::move(*hotkeys);
  TZ_INFO("tarvo_rozu::startup", "Hotkey system initialized");

  auto actions = std::make_shared<ActionQueue>(runtime->executor(), kActionQueueCapacity);
  runtime->spawn(run_hotkey_action_task(actions, hotkey_service->system()));

  // Configuration: the store, loaded from the file now.
  std::optional<ConfigDamage> damage;
  std::vector<UnknownKeyFound> unknown;
  ConfigStore& store = config.emplace(load_config(&damage, &unknown));
  store.note_load_damage(std::move(damage));  // the settings panel tells the player
  store.note_unknown_keys(std::move(unknown));

  // The context that window switching needs, and the registration of the
  // configured hotkeys on the hotkey thread. The context holds a handle to
  // the runtime, so it goes when this routine ends, before the runtime does.
  hotkey_service->set_context(HotkeyContext{runtime->executor(), windows, bus, &store, actions});
  actions.reset();
  struct ContextRelease {
    HotkeyService& service;
    ~ContextRelease() { service.clear_context(); }
  } context_release{*hotkey_service};
  if (auto registered = hotkey_service->register_bindings(hotkey_set_of(store.read())); !registered) {
    TZ_ERROR("tarvo_rozu::hotkey", "Failed to register hotkey", log::kv("error", registered.error()));
  }

  // Observation: the observer bridge, created and started on this thread.
  // The window-event hooks live on a thread of their own that pumps their
  // reports, so a burst of reports never holds the window's loop; without
  // that thread the observer falls back to polling.
  std::shared_ptr<win32::MessageThread> hook_thread;
  if (auto made = win32::MessageThread::start("tarvo-hooks")) {
    hook_thread = std::move(*made);
  } else {
    TZ_ERROR("tarvo_rozu::startup", "Failed to start the hook thread", log::kv("error", made.error()));
  }
  std::unique_ptr<ObserverBridge> bridge;
  {
    rt::Runtime& rt_ref = *runtime;
    auto make_observer = [&rt_ref, windows, &store, hook_thread]() -> std::unique_ptr<WindowObserver> {
      return std::make_unique<WindowsObserver>(rt_ref, windows, store, make_win32_hook_platform(hook_thread));
    };
    auto created = runtime->drive(ObserverBridge::create(*runtime, bus, make_observer));
    if (!created) {
      TZ_ERROR("tarvo_rozu::startup", "Failed to create observer bridge; will fallback",
               log::kv("error", created.error().message()));
    } else {
      // Started, driven here as well.
      bridge = std::move(*created);
      auto started = runtime->drive(bridge->start());
      if (!started) {
        TZ_ERROR("tarvo_rozu::startup", "Failed to start observer bridge; will fallback",
                 log::kv("error", started.error().message()));
        bridge.reset();  // discarded without Stop
      } else {
        TZ_INFO("tarvo_rozu::startup", "Observer bridge started (native events)");
      }
    }
  }

  // Seeding: the registry gets the game windows on the desktop now (only with
  // a started bridge), driven here.
  if (bridge) {
    const std::vector<TabInstance> found = in_tab_order(windows->find_tab_instances(), store);
    // The hooks learn these titles as if they had seen the windows come, so a
    // first login shows at once and a closed dialog does not take the tab.
    hooks::remember_game_windows(hooks::hook_globals(), *make_win32_hook_os(), found);
    if (!found.empty()) {
      runtime->drive([](std::shared_ptr<WindowBus> b, std::vector<TabInstance> list) -> rt::Task<void> {
        seed_registry(list, [&](TabInstance t) { return b->report_detected_window(std::move(t)); });
        co_return;
      }(bus, found));
    }
  }

  // The single-instance lock.
  auto lock = windows->acquire_instance_lock();
  if (!lock) {
    const std::string message = lock.error().message();
    TZ_ERROR("tarvo_rozu::startup", "Failed to acquire single instance lock", log::kv("error", message));
    // A double-click on a program already running shows its bar.
    if (lock.error().kind == AppErrorKind::AlreadyRunning) show_running_bar();
    return std::unexpected(message);
  }

  // Logged once the lock is held, whether or not the registration worked.
  TZ_INFO("tarvo_rozu::hotkey", "Hotkeys registered");

  // Following the desktop: the title poller, and the watch that closes a game
  // window as soon as its process ends (its waits run on the hook thread).
  auto poller = std::make_shared<TitlePoller>(windows, bus, store, kTitlePollPeriod);
  rt::TaskHandle poller_task = runtime->spawn(TitlePoller::run(poller, *runtime));
  TZ_INFO("tarvo_rozu::startup", "Title polling started for character load detection");
  auto exit_waiter = make_win32_process_waiter(hook_thread);
  runtime->spawn(watch_process_exits(bus, exit_waiter, runtime->executor()));

  // The user interface owns the main thread until its window closes.
  HotkeyService& service = *hotkey_service;
  auto reload_hotkeys = [&service](const HotkeySet& set) { return service.reload_bindings(set); };
  auto connect_bar = [&service](BarSignals signals) { service.set_bar_signals(std::move(signals)); };
  auto pause_hotkeys = [&service](bool paused) { service.pause_bindings(paused); };
  auto set_bar_hidden = [&service](bool hidden) { service.set_bar_hidden(hidden); };
  if (auto ui = run_ui(bus, *runtime, windows, store, reload_hotkeys, connect_bar, pause_hotkeys, set_bar_hidden);
      !ui) {
    TZ_ERROR("tarvo_rozu::ui", "Failed to start UI", log::kv("error", log::Raw{ui.error()}));
    show_ui_failure(ui.error());
  }

  // Shutdown: the bridge stops (this removes the hooks), driven here.
  if (bridge) {
    TZ_INFO("tarvo_rozu::shutdown", "Stopping observer bridge");
    if (auto stopped = runtime->drive(bridge->stop()); !stopped) {
      TZ_ERROR("tarvo_rozu::shutdown", "Failed to stop observer bridge", log::kv("error", stopped.error().message()));
    }
    bridge.reset();
  }

  // The poller's handle goes without waiting; closing the lock file
  // releases the lock (the file stays on disk).
  poller_task = rt::TaskHandle{};
  lock->reset();
  // Release in order: window bus, window system, runtime, then the threads of
  // the OS edge: the exit watch and the hooks. As the routine returns, the
  // hotkey context is cleared, then the hotkey service goes (its thread
  // joined), and the configuration last.
  bus.reset();
  windows.reset();
  runtime->shutdown();
  exit_waiter.reset();
  hook_thread.reset();
  return {};
}

#else

std::expected<void, std::string> run_startup() {
  return std::unexpected(std::string("this program runs on Windows"));
}

#endif

int run_program() {
  log::LogGuard guard = log::init_logging();
  TZ_INFO("tarvo_rozu::startup", "Starting Tarvo Zozu");
  auto result = run_startup();
  if (!result) {
    TZ_ERROR("tarvo_rozu::startup", "Application failed", log::kv("error", result.error()));
    // The queued lines (and so the reason) still reach the file before the end.
    exit_process(1, std::chrono::milliseconds(1100));
  }
  guard.end();
  return 0;
}

}  // namespace tarvo
