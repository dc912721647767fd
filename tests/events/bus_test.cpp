/*
 * Drives an EventBus of window events through its limits: the number of subscribers, the size of
 * the ring, and the end of the bus itself. Each receiver keeps its own reading position from the
 * moment it subscribes, and one that falls behind first gets a notice of how many events it lost,
 * then the oldest event still held. Most tests poll with try_recv on a single thread; one runs
 * coroutine subscribers on a runtime against two publishing threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "events/bus.hpp"
#include "models/window_events.hpp"
#include "runtime/runtime.hpp"
#include "support/log_capture.hpp"

namespace tarvo {
namespace {

using Bus = EventBus<WindowEvent>;
using log::Level;

WindowEvent focus(WindowId id) { return ev::FocusChanged{std::nullopt, id, 0}; }

// Requires a received event, not a lag or closed notice, so callers check is_event() first.
// std::get throws if the event is of another kind than FocusChanged.
WindowId id_of(const Received<WindowEvent>& r) {
  return std::get<ev::FocusChanged>(*r.event()).current_id;
}

TEST(EventBus, SubscriberLimitAndFreedPlaces) {
  testing::LogCapture capture("debug");
  Bus bus("window_system", 1024, 30);
  std::vector<BusReceiver<WindowEvent>> receivers;
  for (int i = 0; i < 30; ++i) {
    auto r = bus.subscribe();
    ASSERT_TRUE(r.has_value()) << i;
    receivers.push_back(std::move(*r));
  }
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events",
                          "New subscriber added to bus 'window_system'. Total subscribers: 30"));
  auto refused = bus.subscribe();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "Subscriber limit exceeded");
  EXPECT_TRUE(capture.has(Level::Warn, "tarvo_rozu::events", "Subscriber limit exceeded for bus 'window_system': 30/30"));
  // Destroying a receiver gives its place back: the count drops from 30 to 29 and the next
  // subscribe succeeds again.
  receivers.pop_back();
  EXPECT_EQ(bus.subscriber_count(), 29u);
  EXPECT_TRUE(bus.subscribe().has_value());
}

TEST(EventBus, PublishingWithoutSubscribersDropsTheEvent) {
  testing::LogCapture capture("trace");
  Bus bus("window_system", 1024, 30);
  EXPECT_TRUE(bus.publish(focus(1)).has_value());
  EXPECT_TRUE(capture.has(Level::Trace, "tarvo_rozu::events",
                          "Dropping event on bus 'window_system' (no subscribers yet): "
                          "FocusChanged { previous_id: None, current_id: 1, timestamp: 0 }"));
  auto r = bus.subscribe();
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->try_recv().has_value());  // a late subscriber never sees it
  EXPECT_TRUE(bus.publish(focus(2)).has_value());
  EXPECT_TRUE(capture.has(Level::Trace, "tarvo_rozu::events", "Event published successfully to bus 'window_system'"));
  auto got = r->try_recv();
  ASSERT_TRUE(got && got->is_event());
  EXPECT_EQ(id_of(*got), 2u);
}

TEST(EventBus, SlowSubscriberIsToldWhatItMissedThenReadsTheNewest) {
  Bus bus("window_system", 1024, 30);
  auto r = bus.subscribe();
  ASSERT_TRUE(r);
  // One event more than the ring holds: event 1 is overwritten, so the receiver is told of 1
  // missed event and then reads 2 to 1025.
  for (WindowId i = 1; i <= 1025; ++i) ASSERT_TRUE(bus.publish(focus(i)));
  auto first = r->try_recv();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->lagged(), std::optional<std::uint64_t>(1));
  for (WindowId expected = 2; expected <= 1025; ++expected) {
    auto got = r->try_recv();
    ASSERT_TRUE(got && got->is_event());
    ASSERT_EQ(id_of(*got), expected);
  }
  EXPECT_FALSE(r->try_recv().has_value());
}

// The ring fills as events arrive and wraps at its bound: receivers that
// joined before and while it grew lose exactly the oldest events.
TEST(EventBus, TheRingGrowsToItsBoundThenOverwritesTheOldest) {
  Bus bus("window_system", 3, 30);
  auto early = bus.subscribe();
  ASSERT_TRUE(early);
  ASSERT_TRUE(bus.publish(focus(1)));
  ASSERT_TRUE(bus.publish(focus(2)));
  auto late = bus.subscribe();
  ASSERT_TRUE(late);
  // Moves early past event 1, so its first unread event is 2, while late, which joined after event
  // 2, starts at 3.
  auto read = early->try_recv();
  ASSERT_TRUE(read && read->is_event());
  EXPECT_EQ(id_of(*read), 1u);
  for (WindowId i = 3; i <= 7; ++i) ASSERT_TRUE(bus.publish(focus(i)));

  struct Case {
    BusReceiver<WindowEvent>* receiver;
    std::uint64_t missed;  // the first unread event was 2 (early) or 3 (late); 5, 6 and 7 remain
  };
  // After seven events a ring of three holds 5, 6 and 7. Early has lost 2, 3 and 4, and late has
  // lost 3 and 4, hence 3 and 2.
  for (const Case& c : {Case{&*early, 3}, Case{&*late, 2}}) {
    auto first = c.receiver->try_recv();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->lagged(), std::optional<std::uint64_t>(c.missed));
    for (WindowId expected = 5; expected <= 7; ++expected) {
      auto got = c.receiver->try_recv();
      ASSERT_TRUE(got && got->is_event());
      EXPECT_EQ(id_of(*got), expected);
    }
    EXPECT_FALSE(c.receiver->try_recv().has_value());
  }
}

TEST(EventBus, ReceiverReportsClosedAfterReadingWhatIsLeft) {
  // Declared outside the block so that the receiver outlives the bus, whose destruction closes the
  // channel with event 7 still unread.
  std::optional<BusReceiver<WindowEvent>> r;
  {
    Bus bus("window_system", 1024, 30);
    auto sub = bus.subscribe();
    ASSERT_TRUE(sub);
    r.emplace(std::move(*sub));
    ASSERT_TRUE(bus.publish(focus(7)));
  }
  auto got = r->try_recv();
  ASSERT_TRUE(got && got->is_event());
  EXPECT_EQ(id_of(*got), 7u);
  auto end = r->try_recv();
  // A closed bus yields a value that says so, unlike the empty result of try_recv on a live bus
  // with nothing to read.
  ASSERT_TRUE(end);
  EXPECT_TRUE(end->closed());
}

TEST(EventBus, EverySubscriberGetsEveryEventOnceInOrderAcrossThreads) {
  auto runtime = rt::Runtime::create();
  ASSERT_TRUE(runtime);
  Bus bus("window_system", 1024, 30);
  constexpr int kSubscribers = 8;
  // Below the ring's 1024 places, so even a subscriber that starts reading after the last publish
  // has lost nothing.
  constexpr WindowId kEvents = 1000;
  std::vector<std::vector<WindowId>> seen(kSubscribers);
  std::atomic<int> done{0};
  for (int s = 0; s < kSubscribers; ++s) {
    // Subscribing comes before any publisher starts; a later receiver would miss the first ids.
    auto sub = bus.subscribe();
    ASSERT_TRUE(sub);
    (*runtime)->spawn([](BusReceiver<WindowEvent> r, std::vector<WindowId>& out, std::atomic<int>& d) -> rt::Task<void> {
      // The receiver and the references are parameters, which the coroutine frame keeps. Captures
      // would live in the temporary lambda, which is gone after the spawn statement while the
      // coroutine may still be suspended.
      while (out.size() < kEvents) {
        auto got = co_await r.recv();
        // A lag or closed notice ends the loop early but still counts as done, so the size check
        // at the end reports the shortfall without waiting for the timeout.
        if (!got.is_event()) break;
        out.push_back(id_of(got));
      }
      // Comes after the last push_back, so once the test thread has seen the full count it can
      // read the vectors without a lock.
      ++d;
    }(std::move(*sub), seen[s], done));
  }
  std::vector<std::thread> publishers;
  std::atomic<WindowId> next{1};
  std::mutex order;
  for (int t = 0; t < 2; ++t) {
    publishers.emplace_back([&] {
      while (true) {
        // Taking the id and publishing it must be one step. With the atomic alone, one thread
        // could take 5, the other take and publish 6, and subscribers would see 6 before 5.
        std::lock_guard lock(order);  // publish order = id order
        const WindowId id = next++;
        if (id > kEvents) break;
        ASSERT_TRUE(bus.publish(focus(id)));
      }
    });
  }
  for (auto& p : publishers) p.join();
  // Waits at most about five seconds (500 times 10 ms), so a lost event ends in a failed assertion
  // and not in a hang.
  for (int i = 0; i < 500 && done.load() < kSubscribers; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(done.load(), kSubscribers);
  (*runtime)->shutdown();
  for (const auto& s : seen) {
    ASSERT_EQ(s.size(), kEvents);
    for (WindowId i = 0; i < kEvents; ++i) ASSERT_EQ(s[i], i + 1);
  }
}

TEST(EventBus, ErrorMessages) {
  EXPECT_EQ((EventBusError{EventBusErrorKind::ChannelSend, "channel closed"}.message()), "Channel send error: channel closed");
  EXPECT_EQ((EventBusError{EventBusErrorKind::ChannelReceive, "x"}.message()), "Channel receive error: x");
  EXPECT_EQ((EventBusError{EventBusErrorKind::Disconnected, {}}.message()), "Event bus is disconnected");
  EXPECT_EQ((EventBusError{EventBusErrorKind::Serialization, "y"}.message()), "Event serialization error: y");
}

}  // namespace
}  // namespace tarvo
