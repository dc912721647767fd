/*
 * Drives an ObserverBridge with a fake observer and checks what reaches the window registry, the
 * bus subscribers and the log. Creating a bridge takes a factory for its observer, and starting it
 * registers a callback; the tests call that callback by hand in place of real window hooks. Events
 * then pass through a bounded queue to an actor, which converts them and reports them to the bus.
 * Since the actor runs on its own, tests wait for a visible result before they check state.
 */
#include <gtest/gtest.h>

#include <thread>

#include "observers/bridge.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/registry_probe.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
constexpr const char* kBridgeTarget = "tarvo_rozu::observer::bridge";

using testing::eventually;

// An observer whose callbacks the test calls, and whose operations can fail.
struct FakeObserver : WindowObserver {
  std::vector<ObserverCallback> callbacks;
  // Names of the operations in call order, which the tests compare to check the start and stop
  // sequences. The query methods leave no entry.
  std::vector<std::string> calls;
  std::optional<ObserverError> fail_initialize_on;  // fails the second run
  bool fail_stop = false;
  int initialized = 0;

  rt::Task<std::expected<void, ObserverError>> initialize() override {
    calls.push_back("initialize");
    // The counter moves only when an error is set, because && stops early. The first run, during
    // create(), passes and the second, during start(), fails, so a test gets a bridge whose start
    // goes wrong.
    if (fail_initialize_on && ++initialized == 2) co_return std::unexpected(*fail_initialize_on);
    co_return std::expected<void, ObserverError>{};
  }
  rt::Task<std::expected<void, ObserverError>> start_observing() override {
    calls.push_back("start_observing");
    co_return std::expected<void, ObserverError>{};
  }
  rt::Task<std::expected<void, ObserverError>> stop_observing() override {
    calls.push_back("stop_observing");
    if (fail_stop) co_return std::unexpected(ObserverError{ObserverErrorKind::System, "stuck"});
    co_return std::expected<void, ObserverError>{};
  }
  bool is_observing() const override { return true; }
  void add_event_callback(ObserverCallback callback) override {
    calls.push_back("add_event_callback");
    callbacks.push_back(std::move(callback));
  }
  rt::Task<std::expected<std::vector<TabInstance>, ObserverError>> get_windows() override {
    co_return std::vector<TabInstance>{};
  }
  rt::Task<std::optional<TabInstance>> get_window_info(WindowId) override { co_return std::nullopt; }
  rt::Task<std::expected<void, ObserverError>> cleanup() override {
    calls.push_back("cleanup");
    // References into this vector dangle from here on, so a test that calls a callback after
    // stop() needs its own copy.
    callbacks.clear();  // the observer lets its callbacks go
    co_return std::expected<void, ObserverError>{};
  }
};

struct BridgeFixture : ::testing::Test {
  std::unique_ptr<rt::Runtime> runtime = std::move(*rt::Runtime::create());
  std::shared_ptr<WindowBus> bus = std::make_shared<WindowBus>();
  // Not owned: it points to the observer of the latest create() and is valid only as long as that
  // bridge keeps it.
  FakeObserver* observer = nullptr;

  std::unique_ptr<ObserverBridge> create(std::function<void(FakeObserver&)> setup = {}) {
    auto made = runtime->block_on(ObserverBridge::create(*runtime, bus, [&]() -> std::unique_ptr<WindowObserver> {
      auto o = std::make_unique<FakeObserver>();
      // Setup runs before the bridge gets the observer, so it can also affect the calls made
      // during create().
      if (setup) setup(*o);
      observer = o.get();
      return o;
    }));
    EXPECT_TRUE(made);
    return made ? std::move(*made) : nullptr;
  }
  // Shutdown runs in the destructor body, while the bus is still alive; bridges local to a test
  // body are gone by then.
  ~BridgeFixture() override { runtime->shutdown(); }
};

// Calls the conversion directly, with no bridge or runtime. A created window becomes an inactive
// tab whose name is taken from its title.
TEST(BridgeConversion, EveryObserverEventMapsAsTheTableSays) {
  testing::LogCapture logs("debug");
  auto detected = convert_observer_event(WindowCreated{7, "Kiwi - Warden - 3.1 - Release", 7, 11});
  ASSERT_TRUE(detected);
  const auto& d = std::get<ev::WindowDetected>(*detected);
  EXPECT_EQ(to_diag(*detected),
            "WindowDetected { instance: TabInstance { id: 7, title: \"Kiwi - Warden - 3.1 - Release\", active: false, "
            "char_name: Some(\"Kiwi\") }, timestamp: 11 }");
  EXPECT_FALSE(d.instance.active);
  EXPECT_EQ(std::get<ev::WindowDetected>(*convert_observer_event(WindowCreated{8, "Tarvo", 0, 1})).instance.char_name,
            std::nullopt);
  EXPECT_EQ(to_diag(*convert_observer_event(WindowDestroyed{7, 12})), "WindowClosed { window_id: 7, timestamp: 12 }");
  EXPECT_EQ(to_diag(*convert_observer_event(WindowActivated{7, 3, 13})),
            "FocusChanged { previous_id: Some(3), current_id: 7, timestamp: 13 }");
  EXPECT_EQ(to_diag(*convert_observer_event(WindowTitleChanged{7, "a", "b", 14})),
            "TitleChanged { window_id: 7, old_title: \"a\", new_title: \"b\", timestamp: 14 }");
  // These three kinds give no window event, only a debug line each, which the loop below looks
  // for.
  EXPECT_FALSE(convert_observer_event(WindowDeactivated{7, 1}));
  EXPECT_FALSE(convert_observer_event(WindowMinimized{7, 1}));
  EXPECT_FALSE(convert_observer_event(WindowRestored{7, 1}));
  for (const char* line : {"WindowDeactivated event not forwarded", "WindowMinimized event not forwarded",
                           "WindowRestored event not forwarded"}) {
    EXPECT_TRUE(logs.has(log::Level::Debug, kBridgeTarget, line)) << line;
  }
}

TEST_F(BridgeFixture, StartedBridgeReportsToTheRegistryAndStopDrainsQuietly) {
  testing::LogCapture logs("debug");
  auto bridge = create();
  ASSERT_TRUE(runtime->block_on(bridge->start()));
  // The first initialize comes from create(), the rest from start(). The callback is added before
  // observing begins, so no early event finds it absent.
  EXPECT_EQ(observer->calls,
            (std::vector<std::string>{"initialize", "initialize", "add_event_callback", "start_observing"}));
  auto& callback = observer->callbacks.at(0);
  callback(WindowCreated{7, "Kiwi - Warden - 3.1 - Release", 7, 1});
  callback(WindowCreated{8, "Lime - Warden - 3.1 - Release", 8, 1});
  callback(WindowActivated{8, std::nullopt, 2});
  callback(WindowTitleChanged{7, "Kiwi - Warden - 3.1 - Release", "Tarvo", 3});
  callback(WindowDestroyed{8, 4});
  // This line belongs to the last event sent. Once it appears, the four before it have been
  // handled too: 7 and 8 came, 8 went, one remains.
  ASSERT_TRUE(eventually([&] { return logs.count(log::Level::Info, "tarvo_rozu::event_bus",
                                                 "Removed from bus: ID 8 - Total remaining: 1") == 1; }));
  auto snapshot = bus->window_snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].title, "Tarvo");
  // The new title carries no character name, so the old name Kiwi must be cleared, not kept.
  EXPECT_EQ(snapshot[0].char_name, std::nullopt);
  EXPECT_TRUE(logs.has(log::Level::Debug, kBridgeTarget, "Forwarding WindowDetected for: <redacted> (ID: 7)"));

  ASSERT_TRUE(runtime->block_on(bridge->stop()));
  EXPECT_EQ(observer->calls.back(), "cleanup");
  EXPECT_TRUE(logs.has(log::Level::Info, kBridgeTarget, "Observer Event Bridge stopped"));
  // The actor ends on its own, so its last line is waited for rather than expected as soon as
  // stop() returns.
  ASSERT_TRUE(eventually([&] { return logs.has(log::Level::Info, kBridgeTarget, "Bridge actor stopped"); }));
}

// A client the registry got from a listing is new to the hooks: its first
// login arrives as a window creation and must rename the tab.
TEST_F(BridgeFixture, TheFirstLoginOfAListedWindowBecomesATitleChange) {
  auto bridge = create();
  ASSERT_TRUE(runtime->block_on(bridge->start()));
  ASSERT_TRUE(bus->report_detected_window(TabInstance{9, "Tarvo", false, std::nullopt}));
  ASSERT_TRUE(bus->report_detected_window(TabInstance{10, "Lime - Warden - 3.1 - Release", false, "Lime"}));
  // Subscribing after the two tabs are registered keeps their detection out of the stream, so the
  // first event received is the title change.
  auto subscribed = bus->bus().subscribe();
  ASSERT_TRUE(subscribed);
  auto& callback = observer->callbacks.at(0);
  callback(WindowCreated{9, "Kiwi - Warden - 3.1 - Release", 9, 1});
  callback(WindowCreated{10, "Options - Tarvo - Release", 10, 2});  // a named tab keeps its name
  // Window 11 is not in the registry; its closing serves as a marker that everything sent before
  // it has been handled.
  callback(WindowDestroyed{11, 3});
  ASSERT_TRUE(eventually([&] { return bus->find_window(9) && bus->find_window(9)->char_name; }));
  EXPECT_EQ(bus->find_window(9)->title, "Kiwi - Warden - 3.1 - Release");
  auto first = runtime->block_on(subscribed->recv());
  ASSERT_TRUE(first.event());
  const auto* changed = std::get_if<ev::TitleChanged>(first.event());
  ASSERT_NE(changed, nullptr);
  // A creation event carries no earlier title, so this one must come from the registry's entry for
  // window 9.
  EXPECT_EQ(changed->old_title, "Tarvo");
  auto second = runtime->block_on(subscribed->recv());  // the closing of 11: nothing for 10 came between
  ASSERT_TRUE(second.event());
  EXPECT_TRUE(std::holds_alternative<ev::WindowClosed>(*second.event()));
  EXPECT_EQ(bus->find_window(10)->char_name, std::optional<std::string>("Lime"));
  ASSERT_TRUE(runtime->block_on(bridge->stop()));
}

TEST_F(BridgeFixture, AFullQueueDropsAndInactiveEventsAreDiscarded) {
  testing::LogCapture logs("debug");
  auto bridge = create();
  auto bus_lock = testing::RegistryProbe::hold_for_writing(*bus);  // the actor stalls on its first report
  ASSERT_TRUE(runtime->block_on(bridge->start()));
  // The copy stays callable after cleanup() empties the observer's list, and the pointer lets the
  // test release it at a chosen moment.
  auto callback = std::make_unique<ObserverCallback>(observer->callbacks.at(0));
  for (int i = 0; i < 600; ++i) (*callback)(WindowDestroyed{static_cast<WindowId>(i + 1), 1});
  auto dropped = logs.find("Bridge channel full or closed, dropping event: no available capacity");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(dropped->level, log::Level::Debug);
  // Stop runs on its own thread so that this one can still release the lock the actor is waiting
  // for.
  std::thread stopper([&] { EXPECT_TRUE(runtime->block_on(bridge->stop())); });
  // The bridge must be inactive before the lock is released; otherwise the actor would forward the
  // queued events instead of discarding them.
  ASSERT_TRUE(eventually([&] { return !bridge->active(); }));
  (*callback)(WindowDestroyed{1, 1});  // after Stop: dropped without a word
  callback.reset();
  bus_lock.reset();
  stopper.join();
  ASSERT_TRUE(eventually([&] { return logs.has(log::Level::Info, kBridgeTarget, "Bridge actor stopped"); }));
  std::size_t discarded = 0;
  std::size_t full = 0;
  for (const auto& r : logs.records()) {
    // The comparison adds 1 for a match and 0 otherwise.
    discarded += r.message.starts_with("Bridge inactive, discarding queued event: ");
    full += r.message.starts_with("Bridge channel full or closed");
  }
  // The stalled actor holds one event (taken before or during the burst), 512
  // wait in the queue: the rest is dropped, and what waited is discarded after
  // Stop (one fewer when the actor took its event from the queue after the burst).
  EXPECT_TRUE(full == 87u || full == 88u) << full;
  // Of the 600 events, only the one the stalled actor held is reported: 87 dropped + 512
  // discarded, or 88 + 511, both give 599.
  EXPECT_EQ(full + discarded, 599u);
}

TEST_F(BridgeFixture, ObserverFailuresBecomeSystemErrors) {
  auto failing_init = create([](FakeObserver& o) { o.fail_initialize_on = ObserverError{ObserverErrorKind::NotInitialized}; });
  auto started = runtime->block_on(failing_init->start());
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message(), "System error: Failed to initialize observer: Observer not initialized");
  // A failed start leaves the bridge active; it does not switch itself off.
  EXPECT_TRUE(failing_init->active());

  auto failing_stop = create([](FakeObserver& o) { o.fail_stop = true; });
  ASSERT_TRUE(runtime->block_on(failing_stop->start()));
  auto stopped = runtime->block_on(failing_stop->stop());
  ASSERT_FALSE(stopped);
  // The prefix appears twice because the bridge wraps the observer's message, and that error is
  // itself of the System kind.
  EXPECT_EQ(stopped.error().message(), "System error: Failed to stop observing: System error: stuck");
  EXPECT_EQ(observer->calls.back(), "stop_observing");  // no cleanup after a failed stop
}

}  // namespace
}  // namespace tarvo
