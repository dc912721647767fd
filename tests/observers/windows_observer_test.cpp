/*
 * Drives a WindowsObserver against a fake hook platform and a fake window listing, so that both
 * ways of watching windows can be checked without real ones. Hook events enter through the sender
 * held in HookGlobals, while polled events come from the list set on FakeWindows. Both end in the
 * callback of a Received, and the tests wait for them with eventually() because delivery runs on
 * other threads than the test's. The environment and failure switches of FakePlatform are set
 * before initialize(), which picks hooks, polling or both; only the watchdog case flips a switch
 * later, to make a reinstallation fail.
 */
#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "observers/windows_observer.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
constexpr const char* kObserverTarget = "tarvo_rozu::observer::windows";

using testing::eventually;

// Stands in for the system's hook calls and keeps the handles still installed, so a test can tell
// a replaced set of hooks from a doubled one. Its methods take the mutex because reinstallation
// reaches them from a thread other than the test's.
struct FakePlatform : HookPlatform {
  std::mutex mutex;
  std::map<std::string, std::string> environment;
  std::uint32_t failing_event = 0;  // an event whose hook cannot be installed
  bool fail_after_first = false;    // later installations all fail
  bool creation_only = false;
  // Starts at 1 because install() returns 0 for failure, so a valid handle must never be 0.
  hooks::HookHandle next = 1;
  std::vector<hooks::HookHandle> installed;
  int installations = 0;
  int hook_thread_runs = 0;

  hooks::HookHandle install(std::uint32_t event) override {
    std::lock_guard lock(mutex);
    ++installations;
    // The counter has already been raised here and includes failed calls. With fail_after_first
    // set, calls 1 to 4, one full set of hooks, may succeed and call 5 onwards returns 0.
    if (event == failing_event || (fail_after_first && installations > 4)) return 0;
    installed.push_back(next);
    return next++;
  }
  void uninstall(hooks::HookHandle h) override {
    std::lock_guard lock(mutex);
    std::erase(installed, h);
  }
  bool run_on_hook_thread(std::function<void()> work) override {
    {
      std::lock_guard lock(mutex);
      ++hook_thread_runs;
    }
    // Returning true means only that the work was handed over. It may not have started yet, so
    // tests must wait for its effect rather than check right after the call.
    std::thread(std::move(work)).detach();  // the owning thread runs it later
    return true;
  }
  bool creation_only_hooks() const override { return creation_only; }
  std::optional<std::string> env(std::string_view name) const override {
    auto it = environment.find(std::string(name));
    return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  std::size_t installed_count() {
    std::lock_guard lock(mutex);
    return installed.size();
  }
};

// The listing that polling reads. A test changes it with set() while a poll may be running, so
// both sides lock and the poll gets its own copy; the remaining overrides are inert.
struct FakeWindows : WindowSystem {
  std::mutex mutex;
  std::vector<TabInstance> list;
  void set(std::vector<TabInstance> l) {
    std::lock_guard lock(mutex);
    list = std::move(l);
  }
  std::vector<TabInstance> find_tab_instances() override {
    std::lock_guard lock(mutex);
    return list;
  }
  void focus_process_window(WindowId, FocusOptions) override {}
  std::optional<WindowId> foreground_process() override { return std::nullopt; }
  std::expected<std::unique_ptr<InstanceLock>, AppError> acquire_instance_lock() override {
    return std::unexpected(AppError::already_running());
  }
};

// Collects what an observer reports. The callback holds a bare pointer to this object, so a
// Received has to outlive the observer's reporting; tests read through copy() since events are
// appended from another thread.
struct Received {
  std::mutex mutex;
  std::vector<ObserverEvent> events;
  ObserverCallback callback() {
    return [this](ObserverEvent e) {
      std::lock_guard lock(mutex);
      events.push_back(std::move(e));
    };
  }
  std::vector<ObserverEvent> copy() {
    std::lock_guard lock(mutex);
    return events;
  }
};

struct ObserverFixture : ::testing::Test {
  ConfigStore config{Config{}};  // outlives the runtime's tasks
  std::unique_ptr<rt::Runtime> runtime = std::move(*rt::Runtime::create());
  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  std::shared_ptr<FakeWindows> windows = std::make_shared<FakeWindows>();
  // Belongs to the fixture instead of the process, so one test's sender and last event time don't
  // reach the next. It also outlives the observer, which is local to the test body.
  hooks::HookGlobals globals;
  Received received;

  std::unique_ptr<WindowsObserver> make(ObserverSettings settings = {}) {
    return std::make_unique<WindowsObserver>(*runtime, windows, config, platform, globals, settings);
  }
  template <class T>
  T run(rt::Task<T> task) {
    return runtime->block_on(std::move(task));
  }
  // Plays the part of a hook by putting an event into the channel the observer reads. It needs
  // initialize() first, since the sender must be set. A failed ASSERT here returns from this
  // helper only; the test records the failure but goes on.
  void send(ObserverEvent e) {
    auto* sender = globals.sender.load();
    ASSERT_NE(sender, nullptr);
    ASSERT_TRUE(sender->try_send(std::move(e)));
  }
  // The body of the destructor runs before the members are destroyed, so tasks are stopped while
  // the received events, hook state and configuration they may use still exist.
  ~ObserverFixture() override { runtime->shutdown(); }
};

TEST_F(ObserverFixture, HookModeTracksDeliversAndUnhooks) {
  testing::LogCapture logs("info");
  auto observer = make();
  ASSERT_TRUE(run(observer->initialize()));
  ASSERT_TRUE(run(observer->initialize()));  // as the bridge does: eight hooks, one channel fed
  // Each initialize() installs four hooks, and the second call adds to the first set instead of
  // replacing it: 2 * 4 = 8.
  EXPECT_EQ(platform->installed_count(), 8u);
  observer->add_event_callback(received.callback());
  ASSERT_TRUE(run(observer->start_observing()));
  ASSERT_TRUE(run(observer->start_observing()));
  EXPECT_EQ(logs.count(log::Level::Info, kObserverTarget, "Started Windows window observation"), 1u);
  EXPECT_EQ(logs.count(log::Level::Info, kObserverTarget, "Using native Windows event hooks"), 2u);

  send(WindowCreated{7, "Kiwi - Warden - 3.1 - Release", 7, 1});
  send(WindowActivated{7, std::nullopt, 2});
  send(WindowTitleChanged{7, "Kiwi - Warden - 3.1 - Release", "Lime - Warden - 3.1 - Release", 3});
  // Waiting for the third event also makes the lookup below meaningful: by then the window has
  // been created as Kiwi, activated and renamed, so it must be active with the name Lime.
  ASSERT_TRUE(eventually([&] { return received.copy().size() == 3; }));
  auto info = run(observer->get_window_info(7));
  ASSERT_TRUE(info);
  EXPECT_TRUE(info->active);
  EXPECT_EQ(info->char_name, std::optional<std::string>("Lime"));
  send(WindowDestroyed{7, 4});
  ASSERT_TRUE(eventually([&] { return received.copy().size() == 4; }));
  EXPECT_FALSE(run(observer->get_window_info(7)));

  ASSERT_TRUE(run(observer->stop_observing()));
  ASSERT_TRUE(run(observer->stop_observing()));
  EXPECT_TRUE(logs.has(log::Level::Info, kObserverTarget, "Unhooked 8 Windows event hooks (stop_observing)"));
  EXPECT_EQ(logs.count(log::Level::Info, kObserverTarget, "Stopped Windows window observation"), 1u);
  EXPECT_EQ(platform->installed_count(), 0u);
  // The event task ends at the next event; later sends find the channel closed.
  send(WindowDestroyed{8, 5});
  // The probe itself may be accepted a few times before the channel closes. Those events are
  // dropped like the one for window 8, which is why the count below must still be 4.
  ASSERT_TRUE(eventually([&] { return !globals.sender.load()->try_send(WindowDestroyed{9, 6}); }));
  EXPECT_EQ(received.copy().size(), 4u);
  ASSERT_TRUE(run(observer->cleanup()));
}

// The hooks report from their own thread as soon as they are in, so a report
// can come between the installation and the start of observation.
TEST_F(ObserverFixture, AReportBeforeTheStartWaitsForItAndObservationGoesOn) {
  auto observer = make();
  ASSERT_TRUE(run(observer->initialize()));
  ASSERT_TRUE(run(observer->initialize()));
  send(WindowDestroyed{42, 1});  // another program's window, before the start
  // Gives a task that reads too early the time to take the event while no callback is registered.
  // It would then be lost, and the wait for two events below would fail.
  std::this_thread::sleep_for(20ms);
  observer->add_event_callback(received.callback());
  ASSERT_TRUE(run(observer->start_observing()));
  send(WindowCreated{7, "Kiwi - Warden - 3.1 - Release", 7, 2});
  ASSERT_TRUE(eventually([&] { return received.copy().size() == 2; }));
  EXPECT_TRUE(std::holds_alternative<WindowDestroyed>(received.copy()[0]));
  EXPECT_TRUE(run(observer->get_window_info(7)));

  // Stopped for good: the next report ends the task and closes the channel.
  ASSERT_TRUE(run(observer->stop_observing()));
  send(WindowDestroyed{8, 3});
  ASSERT_TRUE(eventually([&] { return !globals.sender.load()->try_send(WindowDestroyed{9, 4}); }));
  EXPECT_EQ(received.copy().size(), 2u);
}

TEST_F(ObserverFixture, DisabledOrFailedHooksFallBackToPolling) {
  testing::LogCapture logs("info");
  // The disabled case comes first because failing_event, once set, stays set on the shared
  // platform. Hook state, receiver and observer are new in each round.
  for (const bool disabled : {true, false}) {
    logs.clear();
    hooks::HookGlobals local;
    platform->environment.clear();
    if (disabled) {
      platform->environment["TARVO_ROZU_DISABLE_HOOKS"] = "1";
    } else {
      platform->environment["TARVO_ROZU_DISABLE_HOOKS"] = "true";  // only "1" disables
      platform->failing_event = hooks::kEventObjectNameChange;
    }
    Received got;
    windows->set({TabInstance{5, "Kiwi - Warden - 3.1 - Release", false, "Kiwi"}});
    auto observer = std::make_unique<WindowsObserver>(*runtime, windows, config, platform, local,
                                                      ObserverSettings{5s, 20ms});
    // Registered before initialize(), because polling begins there: this test never calls
    // start_observing(), and the first listing already reports window 5.
    observer->add_event_callback(got.callback());
    ASSERT_TRUE(run(observer->initialize()));
    ASSERT_TRUE(eventually([&] { return got.copy().size() == 1; }));
    EXPECT_TRUE(std::holds_alternative<WindowCreated>(got.copy()[0]));
    // Polling has no close event to pass on; a window that was listed before and is now gone is
    // reported as destroyed.
    windows->set({});
    ASSERT_TRUE(eventually([&] { return got.copy().size() == 2; }));
    EXPECT_TRUE(std::holds_alternative<WindowDestroyed>(got.copy()[1]));
    EXPECT_TRUE(logs.has(log::Level::Info, kObserverTarget, "Starting Windows polling fallback for window observation"));
    if (disabled) {
      EXPECT_TRUE(logs.has(log::Level::Info, kObserverTarget, "Hooks disabled via env var TARVO_ROZU_DISABLE_HOOKS=1"));
      EXPECT_FALSE(logs.has(log::Level::Info, kObserverTarget, "Attempting to start SetWinEventHook based observation"));
    } else {
      EXPECT_TRUE(logs.has(log::Level::Error, kObserverTarget, "Failed to install hook for event 0x800c. Falling back to polling."));
      EXPECT_TRUE(logs.has(log::Level::Warn, kObserverTarget,
                           "Failed to initialize hooks: Failed to register window hook: Event 0x800c. Falling back to "
                           "polling."));
      // The name change hook is the last of the four, so its failure leaves 4 - 1 = 3 in place
      // although polling has taken over.
      EXPECT_EQ(observer->installed_hooks(), 3u);  // the hooks before the failing one stay
    }
    ASSERT_TRUE(run(observer->stop_observing()));
  }
}

TEST_F(ObserverFixture, WatchdogReinstallsOnTheHookThreadAndHandsOverToPolling) {
  testing::LogCapture logs("info");
  platform->environment["TARVO_ROZU_HOOK_WATCHDOG_SECS"] = "0";
  auto observer = make(ObserverSettings{30ms, 20ms});
  ASSERT_TRUE(run(observer->initialize()));
  ASSERT_TRUE(run(observer->start_observing()));
  // Sets the last event five seconds back, so the watchdog takes the hooks for silent at once and
  // the test need not wait for real silence.
  globals.last_event_secs = hooks::now_secs() - 5;
  ASSERT_TRUE(eventually([&] {
    return logs.has(log::Level::Info, kObserverTarget, "Hook watchdog: reinstalaci\xC3\xB3n exitosa (attempt=1)");
  }));
  EXPECT_GE(platform->hook_thread_runs, 1);
  // Four and not eight: the watchdog removes the old set when it installs the new one, unlike a
  // second initialize().
  EXPECT_EQ(platform->installed_count(), 4u);

  // The first set and the reinstallation have used at least eight installations, past the limit of
  // four, so the next attempt fails from its first hook.
  platform->fail_after_first = true;
  globals.last_event_secs = hooks::now_secs() - 5;
  ASSERT_TRUE(eventually([&] { return !observer->hooks_active(); }));
  EXPECT_TRUE(logs.has(log::Level::Error, kObserverTarget,
                       "Hook watchdog: fallo reinstalaci\xC3\xB3n, desactivando hooks (fallback polling activar\xC3\xA1 "
                       "en pr\xC3\xB3ximo ciclo)"));
  observer->add_event_callback(received.callback());
  // No event is sent through the hook channel here, so a report of window 6 can only come from the
  // listing.
  windows->set({TabInstance{6, "Kiwi - Warden - 3.1 - Release", false, "Kiwi"}});
  ASSERT_TRUE(eventually([&] { return !received.copy().empty(); }));  // polling took over
  ASSERT_TRUE(run(observer->stop_observing()));
}

TEST_F(ObserverFixture, CreationOnlyHooksGetPollingBesideThem) {
  testing::LogCapture logs("info");
  platform->creation_only = true;
  auto observer = make(ObserverSettings{5s, 20ms});
  ASSERT_TRUE(run(observer->initialize()));
  ASSERT_TRUE(run(observer->initialize()));
  // Two calls to initialize() must still start a single poll; a second one could report the same
  // window twice.
  EXPECT_EQ(logs.count(log::Level::Info, kObserverTarget, "Starting Windows polling fallback for window observation"), 1u);
  EXPECT_EQ(logs.count(log::Level::Info, kObserverTarget,
                       "Window observation mode: event hooks with polling beside them (hooks report only creations "
                       "here)"),
            1u);
  ASSERT_TRUE(run(observer->start_observing()));
  observer->add_event_callback(received.callback());
  windows->set({TabInstance{9, "Kiwi - Warden - 3.1 - Release", false, "Kiwi"}});
  ASSERT_TRUE(eventually([&] { return !received.copy().empty(); }));
  // Polling runs as an addition here, not as a fallback, so the hooks must stay active after it
  // has delivered an event.
  EXPECT_TRUE(observer->hooks_active());
  ASSERT_TRUE(run(observer->stop_observing()));
}

TEST_F(ObserverFixture, HooksAloneLeavePollingOffWhereHooksReportOnlyCreations) {
  testing::LogCapture logs("info");
  platform->creation_only = true;
  // Takes precedence over creation_only, which by itself would start polling as in the test above.
  platform->environment["TARVO_ROZU_HOOKS_ONLY"] = "1";
  auto observer = make(ObserverSettings{5s, 20ms});
  ASSERT_TRUE(run(observer->initialize()));
  ASSERT_TRUE(run(observer->start_observing()));
  observer->add_event_callback(received.callback());
  windows->set({TabInstance{9, "Kiwi - Warden - 3.1 - Release", false, "Kiwi"}});
  // The absence of an event can't be waited for with eventually(), so the test allows a fixed time
  // in which a running poll would have listed window 9.
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(received.copy().empty());
  EXPECT_FALSE(logs.has(log::Level::Info, kObserverTarget, "Starting Windows polling fallback for window observation"));
  EXPECT_TRUE(logs.has(log::Level::Info, kObserverTarget, "Window observation mode: event hooks alone (TARVO_ROZU_HOOKS_ONLY=1)"));
  ASSERT_TRUE(run(observer->stop_observing()));
}

}  // namespace
}  // namespace tarvo
