/*
 * Turns window-event hook reports, or the differences between two window listings, into observer
 * events and hands them to the registered callbacks. initialize picks the source: hooks whose
 * reports go through a channel to hook_event_task, a polling_task that feeds forwarding_task, or
 * both side by side. The tasks share one ObserverCore, whose flags tell the hook tasks when to end
 * and whose tracked map answers get_window_info. Hook events are delivered only while observing is
 * set, so start_observing has to follow initialize soon. A watchdog reinstalls hooks that have
 * gone silent and turns to polling when that fails.
 */
#include "observers/windows_observer.hpp"

#include <mutex>

#include <fmt/format.h>

#include "events/tab_order.hpp"
#include "log/logging.hpp"
#include "models/title.hpp"
#include "runtime/channel.hpp"
#include "base/visit.hpp"

namespace tarvo {

namespace {
constexpr const char* kWindowsObserverTarget = "tarvo_rozu::observer::windows";
}

namespace detail {

// HookSet: the hooks one observer installed. Each is installed and
// removed on the hook thread (the platform hops there); the lock guards the
// list only and is never held across such a hop. Whatever is still installed
// goes with the set.
class HookSet {
 public:
  explicit HookSet(std::shared_ptr<HookPlatform> platform) : platform_(std::move(platform)) {}
  HookSet(const HookSet&) = delete;
  HookSet& operator=(const HookSet&) = delete;
  ~HookSet() { remove_all(); }

  // Installs the four hooks in order; the first event id that failed, if any
  // (the hooks installed before it stay).
  std::optional<std::uint32_t> install_all() {
    for (const std::uint32_t event : hooks::kHookedEvents) {
      // A handle of 0 means the platform could not set the hook, so 0 is never stored in the list.
      const hooks::HookHandle h = platform_->install(event);
      if (h == 0) return event;
      handles_.lock()->push_back(h);
    }
    return std::nullopt;
  }

  // Removes every installed hook; the number removed.
  std::size_t remove_all() {
    std::vector<hooks::HookHandle> taken;
    // The swap empties the list in one locked statement, and the lock is gone before the first
    // uninstall. Two calls at once therefore never remove the same handle twice.
    taken.swap(*handles_.lock());
    for (auto h : taken) platform_->uninstall(h);
    return taken.size();
  }

  std::size_t size() const { return handles_.lock()->size(); }

 private:
  std::shared_ptr<HookPlatform> platform_;
  mutable Guarded<std::vector<hooks::HookHandle>> handles_;
};

// Each task holds a shared_ptr to this state, so it can outlive the observer. The runtime, the
// config and the globals are plain references and must outlive the tasks.
struct ObserverCore {
  ObserverCore(rt::Runtime& rt, std::shared_ptr<WindowSystem> ws, const ConfigStore& c, std::shared_ptr<HookPlatform> p,
               hooks::HookGlobals& g, ObserverSettings s)
      : runtime(rt), windows(std::move(ws)), config(c), platform(std::move(p)), globals(g), settings(s),
        hook_set(platform) {}

  rt::Runtime& runtime;
  std::shared_ptr<WindowSystem> windows;
  const ConfigStore& config;
  std::shared_ptr<HookPlatform> platform;
  hooks::HookGlobals& globals;
  ObserverSettings settings;
  // Built from the platform member, so it must stay declared after it: members are initialized in
  // declaration order.
  HookSet hook_set;

  std::atomic<bool> observing{false};
  std::atomic<bool> stopped{false};  // stop_observing ended an observation
  Guarded<std::vector<ObserverCallback>> callbacks;
  // The last known state by window id. Hook events edit single entries, while each polling pass
  // replaces the whole map.
  Guarded<std::unordered_map<WindowId, TabInstance>> tracked;
  // True from a complete install until stop_observing or a failed reinstall. The hook task and the
  // watchdog end once they see it false.
  std::atomic<bool> hooks_active{false};
  Guarded<std::optional<hooks::EventSender>> event_sender;
  std::atomic<bool> mode_logged{false};
  // Claimed with exchange by initialize or the watchdog, whichever comes first, so that the two
  // never both start polling beside the hooks.
  std::atomic<bool> side_polling{false};

  void set_event_sender(std::optional<hooks::EventSender> sender) {
    std::optional<hooks::EventSender> old;
    // The old sender is moved out under the lock but destroyed when the function returns, after
    // the lock is released.
    old = std::exchange(*event_sender.lock(), std::move(sender));
  }
};

}  // namespace detail

namespace {

using Core = detail::ObserverCore;

// Callbacks run in the order they were added, with the list still locked. A callback must not add
// another one from inside, as that would need the list this loop is walking.
void deliver(Core& core, const ObserverEvent& event) {
  auto callbacks = core.callbacks.lock_or_log();
  if (!callbacks) return;
  for (auto& callback : **callbacks) callback(event);
}

// Folds one hook event into the tracked map. Only a creation adds an entry; a title change or
// activation of an unknown id adds nothing.
void track(Core& core, const ObserverEvent& event) {
  auto held = core.tracked.lock_or_log();
  if (!held) return;
  auto& tracked = **held;
  std::visit(
      [&](const auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowCreated>) {
          // A repeated creation replaces the entry, so its active flag falls back to false until
          // the next activation.
          tracked.insert_or_assign(e.window_id, TabInstance{e.window_id, e.title, false, extract_char_name(e.title)});
        } else if constexpr (std::is_same_v<E, WindowDestroyed>) {
          tracked.erase(e.window_id);
        } else if constexpr (std::is_same_v<E, WindowActivated>) {
          // Every flag is cleared first, so at most one window is left active even when the event
          // names no previous window.
          for (auto& [id, t] : tracked) t.active = false;
          if (auto it = tracked.find(e.window_id); it != tracked.end()) it->second.active = true;
          if (e.previous_window_id) {
            if (auto it = tracked.find(*e.previous_window_id); it != tracked.end()) it->second.active = false;
          }
        } else if constexpr (std::is_same_v<E, WindowTitleChanged>) {
          if (auto it = tracked.find(e.window_id); it != tracked.end()) {
            it->second.title = e.new_title;
            // The name is derived from the title, so both change together.
            it->second.char_name = extract_char_name(e.new_title);
          }
        } else if constexpr (std::is_same_v<E, WindowDeactivated> || std::is_same_v<E, WindowMinimized> ||
                             std::is_same_v<E, WindowRestored>) {
          // no change
        } else {
          // The condition depends on E, so it fails to compile only when an event kind reaches
          // this branch. A new kind must be given its own case.
          static_assert(unhandled<E>, "every observer event kind is named above");
        }
      },
      event);
}

// The hooks report on their own thread from the moment they are installed,
// while observation starts a little later: a report that comes first waits
// for the start (within the watchdog's period) instead of ending the task,
// which would close the channel for the rest of the run.
rt::Task<bool> started_in_time(std::shared_ptr<Core> core) {
  // The limit counts from the first early report, not from the installation of the hooks.
  const auto limit = std::chrono::steady_clock::now() + core->settings.watchdog_period;
  while (!core->observing.load()) {
    if (core->stopped.load() || !core->hooks_active.load() || std::chrono::steady_clock::now() > limit) co_return false;
    co_await rt::sleep_for(std::chrono::milliseconds(1));
  }
  co_return true;
}

// Consumes the hook channel until it closes, observation stops or the hooks are given up.
rt::Task<void> hook_event_task(std::shared_ptr<Core> core, hooks::EventReceiver receiver) {
  std::uint64_t processed = 0;
  while (true) {
    std::optional<ObserverEvent> event = co_await receiver.recv();
    if (!event) co_return;
    if (!core->observing.load()) {
      auto waiting = started_in_time(core);
      if (!co_await std::move(waiting)) co_return;
    }
    // Checked again because a stop may have come while the task waited in recv; the event in hand
    // is then dropped.
    if (!core->observing.load() || !core->hooks_active.load()) co_return;  // the receiver goes with the task
    if (++processed % 50 == 0) TZ_DEBUG(kWindowsObserverTarget, "Hook events processed milestone", log::kv("processed", processed));
    // Tracked before delivery, so a callback that leads to get_window_info finds the state this
    // event brought.
    track(*core, *event);
    deliver(*core, *event);
  }
}

// Delivers polling events without calling track, because polling_task writes the tracked map
// itself from the full listing.
rt::Task<void> forwarding_task(std::shared_ptr<Core> core, hooks::EventReceiver receiver) {
  while (true) {
    std::optional<ObserverEvent> event = co_await receiver.recv();
    if (!event) co_return;
    TZ_DEBUG(kWindowsObserverTarget, "Processing Windows window event: {}", to_diag(*event));
    deliver(*core, *event);
  }
}

// Each pass lists the windows, compares them with the previous pass and sends the differences. The
// first pass compares with an empty map.
rt::Task<void> polling_task(std::shared_ptr<Core> core, std::shared_ptr<std::atomic<bool>> running,
                            hooks::EventSender sender) {
  std::unordered_map<WindowId, TabInstance> previous;
  while (running->load()) {
    auto windows = core->windows;
    // The listing runs on another thread and gets the config by address, so the config must
    // outlive it; the window system is kept alive by the copied shared_ptr.
    const ConfigStore* config = &core->config;
    auto list_windows = [windows, config] { return in_tab_order(windows->find_tab_instances(), *config); };
    auto listing = core->runtime.spawn_blocking(std::move(list_windows));
    std::vector<TabInstance> list = co_await std::move(listing);
    std::unordered_map<WindowId, TabInstance> current = hooks::key_by_id(list);
    // One timestamp for the whole pass: all events from the same listing carry the same time.
    const std::uint64_t timestamp = observer_clock();
    for (auto& event : hooks::derive_poll_events(previous, current, timestamp)) {
      auto send = sender.send(std::move(event));
      co_await std::move(send);  // a gone receiver drops the event
    }
    // Copied before the next line moves current away; swapping the two lines would leave previous
    // without its windows.
    previous = current;
    if (auto tracked = core->tracked.lock_or_log()) **tracked = std::move(current);
    // The wait starts after the pass: with a 2 s period and a pass of 300 ms, passes begin 2.3 s
    // apart.
    co_await rt::sleep_for(core->settings.poll_period);
  }
}

void start_polling_fallback(const std::shared_ptr<Core>& core) {
  TZ_INFO(kWindowsObserverTarget, "Starting Windows polling fallback for window observation");
  auto [sender, receiver] = rt::make_mpsc<ObserverEvent>(hooks::kEventChannelCapacity);
  // The core's sender now belongs to the polling channel and replaces the one kept for the hooks,
  // if there was one.
  core->set_event_sender(sender);
  auto running = std::make_shared<std::atomic<bool>>(true);
  core->runtime.spawn(polling_task(core, running, std::move(sender)));
  core->runtime.spawn(forwarding_task(core, std::move(receiver)));
}

// Lowercase hex without padding: 32780 gives 0x800c.
std::string event_hex(std::uint32_t event) { return fmt::format("0x{:x}", event); }


// Removes and installs the hooks as one job on the hook thread and waits for the result without
// blocking the runtime. The job shares ownership of the channel, and one slot is enough because it
// sends once.
rt::Task<bool> reinstall_on_hook_thread(std::shared_ptr<Core> core) {
  const auto exec = co_await asio::this_coro::executor;
  auto done = std::make_shared<rt::Channel<bool>>(exec, 1);
  auto work = [core, done] {
    core->hook_set.remove_all();
    const bool ok = !core->hook_set.install_all().has_value();
    done->try_send(ok);
  };
  // If the job was not accepted nobody would ever send a result, so this returns before waiting
  // for one.
  if (!core->platform->run_on_hook_thread(std::move(work))) co_return false;
  std::optional<bool> ok = co_await done->recv();
  co_return ok.value_or(false);
}

rt::Task<void> watchdog_task(std::shared_ptr<Core> core) {
  // Read once, so a changed variable takes effect only with a new watchdog.
  const std::uint64_t threshold = hooks::parse_watchdog_secs(core->platform->env("TARVO_ROZU_HOOK_WATCHDOG_SECS"));
  std::uint32_t attempts = 0;
  while (true) {
    co_await rt::sleep_for(core->settings.watchdog_period);
    // Also ends the watchdog when observation has not started by its first wake.
    if (!core->observing.load() || !core->hooks_active.load()) co_return;
    const auto idle = hooks::watchdog_idle(hooks::now_secs(), core->globals.last_event_secs.load(), threshold);
    if (!idle) continue;
    TZ_WARN(kWindowsObserverTarget, "Hook watchdog: inactivity {}s (> {}s). Reinstalando...", *idle, threshold);
    ++attempts;
    auto reinstall = reinstall_on_hook_thread(core);
    const bool ok = co_await std::move(reinstall);
    if (!ok) {
      TZ_ERROR(kWindowsObserverTarget,
               "Hook watchdog: fallo reinstalaci\xC3\xB3n, desactivando hooks (fallback polling activar\xC3\xA1 en "
               "pr\xC3\xB3ximo ciclo)");
      core->hooks_active.store(false);
      // The line above promises polling: it takes over at once.
      if (!core->side_polling.exchange(true)) start_polling_fallback(core);
      co_return;
    }
    TZ_INFO(kWindowsObserverTarget, "Hook watchdog: reinstalaci\xC3\xB3n exitosa (attempt={})", attempts);
    // Restarts the idle count, or the next wake would see the same silence and reinstall again.
    // With a threshold of 60, a last event at 100 and now at 165, 65 s were idle; storing 165
    // allows silence until 225.
    core->globals.last_event_secs.store(hooks::now_secs());
  }
}

std::expected<void, ObserverError> install_observation_hooks(const std::shared_ptr<Core>& core) {
  TZ_INFO(kWindowsObserverTarget, "Attempting to start SetWinEventHook based observation");
  auto [sender, receiver] = rt::make_mpsc<ObserverEvent>(hooks::kEventChannelCapacity);
  // The sender and the time stamp are in place before any hook is installed, because reports can
  // arrive at once. They queue in the channel until hook_event_task starts reading.
  core->globals.offer_sender(sender);
  core->globals.last_event_secs.store(hooks::now_secs());
  core->set_event_sender(sender);
  // Only the exact value 1 counts; an unset variable compares unequal.
  if (core->platform->env("TARVO_ROZU_LOG_HOOK_RAW") == std::optional<std::string>("1")) {
    core->globals.raw_logging.store(true);
    TZ_INFO(kWindowsObserverTarget, "Raw hook logging ENABLED (TARVO_ROZU_LOG_HOOK_RAW=1)");
  }
  if (auto failed = core->hook_set.install_all()) {
    TZ_ERROR(kWindowsObserverTarget, "Failed to install hook for event {}. Falling back to polling.", event_hex(*failed));
    return std::unexpected(ObserverError{ObserverErrorKind::HookRegistration, "Event " + event_hex(*failed)});
  }
  // Set before the tasks are spawned, since both take false as the sign to end.
  core->hooks_active.store(true);
  TZ_INFO(kWindowsObserverTarget, "Windows hooks installed successfully (foreground/create/destroy/title change)");
  core->runtime.spawn(hook_event_task(core, std::move(receiver)));
  core->runtime.spawn(watchdog_task(core));
  return {};
}

}  // namespace

WindowsObserver::WindowsObserver(rt::Runtime& runtime, std::shared_ptr<WindowSystem> windows,
                                 const ConfigStore& config, std::shared_ptr<HookPlatform> platform,
                                 hooks::HookGlobals& globals, ObserverSettings settings)
    : core_(std::make_shared<Core>(runtime, std::move(windows), config, std::move(platform), globals, settings)) {}

// Gives up only the observer's share of the core. Running tasks keep theirs, so the hooks stay
// until stop_observing removes them or the last share goes.
WindowsObserver::~WindowsObserver() = default;

// Succeeds on every path, since polling stands in for hooks that fail; hooks_active tells which
// source was set up.
rt::Task<std::expected<void, ObserverError>> WindowsObserver::initialize() {
  TZ_INFO(kWindowsObserverTarget, "Initializing Windows observer (attempt hooks, fallback to polling)");
  if (core_->platform->env("TARVO_ROZU_DISABLE_HOOKS") == std::optional<std::string>("1")) {
    TZ_INFO(kWindowsObserverTarget, "Hooks disabled via env var TARVO_ROZU_DISABLE_HOOKS=1");
    start_polling_fallback(core_);
    co_return std::expected<void, ObserverError>{};
  }
  auto installed = install_observation_hooks(core_);
  if (!installed) {
    TZ_WARN(kWindowsObserverTarget, "Failed to initialize hooks: {}. Falling back to polling.", installed.error().message());
    start_polling_fallback(core_);
    co_return std::expected<void, ObserverError>{};
  }
  TZ_INFO(kWindowsObserverTarget, "Using native Windows event hooks");
  // Where the hooks report only creations (Wine), polling runs beside them,
  // unless asked to observe with the hooks alone, the way Windows runs.
  const bool creation_only = core_->platform->creation_only_hooks();
  const bool hooks_alone = core_->platform->env("TARVO_ROZU_HOOKS_ONLY") == std::optional<std::string>("1");
  const bool side_polling = creation_only && !hooks_alone;
  if (!core_->mode_logged.exchange(true)) {
    if (side_polling) {
      TZ_INFO(kWindowsObserverTarget, "Window observation mode: event hooks with polling beside them (hooks report only creations here)");
    } else if (creation_only) {
      TZ_INFO(kWindowsObserverTarget, "Window observation mode: event hooks alone (TARVO_ROZU_HOOKS_ONLY=1)");
    } else {
      TZ_INFO(kWindowsObserverTarget, "Window observation mode: event hooks");
    }
  }
  if (side_polling && !core_->side_polling.exchange(true)) start_polling_fallback(core_);
  co_return std::expected<void, ObserverError>{};
}

// Only raises the flag, so a second call changes nothing. A hook event already waiting in
// started_in_time goes on at its next check, about 1 ms later.
rt::Task<std::expected<void, ObserverError>> WindowsObserver::start_observing() {
  if (!core_->observing.exchange(true)) TZ_INFO(kWindowsObserverTarget, "Started Windows window observation");
  co_return std::expected<void, ObserverError>{};
}

rt::Task<std::expected<void, ObserverError>> WindowsObserver::stop_observing() {
  // The flag falls first, so hook events still queued are dropped while the hooks are being
  // removed. A second call finds it false and returns.
  if (!core_->observing.exchange(false)) co_return std::expected<void, ObserverError>{};
  core_->stopped.store(true);
  TZ_INFO(kWindowsObserverTarget, "Stopped Windows window observation");
  if (core_->hooks_active.load()) {
    const std::size_t removed = core_->hook_set.remove_all();
    TZ_INFO(kWindowsObserverTarget, "Unhooked {} Windows event hooks (stop_observing)", removed);
    core_->hooks_active.store(false);
  }
  co_return std::expected<void, ObserverError>{};
}

bool WindowsObserver::is_observing() const { return core_->observing.load(); }

bool WindowsObserver::hooks_active() const { return core_->hooks_active.load(); }

// Counts the handles held, whatever hooks_active says: an install that failed at the third event
// leaves 2 here.
std::size_t WindowsObserver::installed_hooks() const { return core_->hook_set.size(); }

// The callback gets events delivered from now on; earlier ones are not repeated. If the lock
// cannot be had, it is not added.
void WindowsObserver::add_event_callback(ObserverCallback callback) {
  auto callbacks = core_->callbacks.lock_or_log();
  if (!callbacks) return;
  (*callbacks)->push_back(std::move(callback));
}

// Makes a fresh listing inside the calling coroutine and neither reads nor updates the tracked
// map.
rt::Task<std::expected<std::vector<TabInstance>, ObserverError>> WindowsObserver::get_windows() {
  co_return in_tab_order(core_->windows->find_tab_instances(), core_->config);
}

rt::Task<std::optional<TabInstance>> WindowsObserver::get_window_info(WindowId id) {
  // The lock is held until the return, so no co_await may be placed in between. The caller gets a
  // copy of the entry.
  auto tracked = core_->tracked.lock_or_log();
  if (!tracked) co_return std::nullopt;
  auto it = (*tracked)->find(id);
  if (it == (*tracked)->end()) co_return std::nullopt;
  co_return it->second;
}

// Drops the core's sender and the tracked windows but leaves the hooks and callbacks alone;
// stop_observing comes first, or a later event could fill the map again.
rt::Task<std::expected<void, ObserverError>> WindowsObserver::cleanup() {
  TZ_INFO(kWindowsObserverTarget, "Cleaning up Windows observer");
  core_->set_event_sender(std::nullopt);
  if (auto tracked = core_->tracked.lock_or_log()) (*tracked)->clear();
  TZ_INFO(kWindowsObserverTarget, "Windows observer cleanup completed");
  co_return std::expected<void, ObserverError>{};
}

}  // namespace tarvo
