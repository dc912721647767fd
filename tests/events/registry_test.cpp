/*
 * Drives WindowBus through its report calls and checks what each leaves behind: the stored tabs,
 * the events a subscriber gets and the log lines. The fixture subscribes before a test reports
 * anything, so published events wait in the receiver until drain() takes them. Tests that care
 * about one step drain after their setup, so the next count covers that step alone. The last test
 * uses a bus of its own with no subscriber.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "events/registry.hpp"
#include "support/log_capture.hpp"
#include "support/registry_probe.hpp"
#include "support/tabs.hpp"

namespace tarvo {
namespace {

using log::Level;

using testing::titled_tab;

class Registry : public ::testing::Test {
 protected:
  Registry() : receiver(std::move(*bus.bus().subscribe())) {}

  // Takes what is waiting until a receive comes back empty. Received items that are not events are
  // skipped, so the counts in the tests are counts of events.
  std::vector<WindowEvent> drain() {
    std::vector<WindowEvent> out;
    while (auto r = receiver.try_recv()) {
      if (r->is_event()) out.push_back(*r->event());
    }
    return out;
  }
  // Returns a pointer into the caller's vector, or null when no tab has the id. The vector must
  // outlive the pointer and stay unchanged, so pass a named snapshot and not a temporary.
  const TabInstance* find(const std::vector<TabInstance>& list, WindowId id) {
    auto it = std::find_if(list.begin(), list.end(), [&](const TabInstance& t) { return t.id == id; });
    return it == list.end() ? nullptr : &*it;
  }

  testing::LogCapture capture{"debug"};
  // Must stay above receiver: members are initialised in declaration order, and receiver is made
  // from a subscription to this bus.
  WindowBus bus;
  BusReceiver<WindowEvent> receiver;
};

TEST_F(Registry, FirstReportOfAWindowWins) {
  ASSERT_TRUE(bus.report_detected_window(titled_tab(1, "Kiwi - A - Release")));
  // The second report differs in title and in its active mark, so a kept entry can be told from an
  // overwritten one. It still returns success.
  ASSERT_TRUE(bus.report_detected_window(titled_tab(1, "Other - B - Release", true)));
  const auto snap = bus.window_snapshot();
  ASSERT_EQ(snap.size(), 1u);
  EXPECT_EQ(snap[0].title, "Kiwi - A - Release");
  EXPECT_FALSE(snap[0].active);
  const auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::WindowDetected>(events[0]));
  EXPECT_TRUE(capture.has(Level::Info, "tarvo_rozu::event_bus", "Stored window in bus: ID 1 - Total: 1"));
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "New window detected: ID 1"));
}

TEST_F(Registry, SimultaneousReportsOfOneWindowAnnounceItOnce) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] { ASSERT_TRUE(bus.report_detected_window(titled_tab(9, "x"))); });
  }
  // After the joins all four reports are finished, so one stored tab and one event are final
  // results and not a moment in the race.
  for (auto& t : threads) t.join();
  EXPECT_EQ(bus.window_snapshot().size(), 1u);
  EXPECT_EQ(drain().size(), 1u);
}

TEST_F(Registry, FocusChangesMoveOnlyTheNamedMarks) {
  ASSERT_TRUE(bus.report_detected_window(titled_tab(1, "a", true)));
  ASSERT_TRUE(bus.report_detected_window(titled_tab(2, "b")));
  ASSERT_TRUE(bus.report_detected_window(titled_tab(3, "c")));
  // Throws away the three detection events, so that the single event counted below is the focus
  // change.
  drain();
  // Unknown target: still published; only the previous one loses its mark.
  ASSERT_TRUE(bus.report_focus_change(1u, 99));
  auto snap = bus.window_snapshot();
  EXPECT_FALSE(find(snap, 1)->active);
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<ev::FocusChanged>(events[0]).current_id, 99u);
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "Focus changed: Some(1) -> 99"));
  // No previous: the others keep their marks, so two can be active.
  ASSERT_TRUE(bus.report_focus_change(std::nullopt, 2));
  ASSERT_TRUE(bus.report_focus_change(std::nullopt, 3));
  snap = bus.window_snapshot();
  EXPECT_TRUE(find(snap, 2)->active);
  EXPECT_TRUE(find(snap, 3)->active);
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "Focus changed: None -> 3"));
}

TEST_F(Registry, ClosingAnUnknownWindowStillPublishes) {
  ASSERT_TRUE(bus.report_detected_window(titled_tab(1, "a")));
  ASSERT_TRUE(bus.report_window_closed(77));
  // An id never stored (another program's window) changes nothing: DEBUG, not INFO.
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::event_bus", "Removed from bus: ID 77 - Total remaining: 1"));
  EXPECT_FALSE(capture.has(Level::Info, "tarvo_rozu::event_bus", "Removed from bus: ID 77 - Total remaining: 1"));
  ASSERT_TRUE(bus.report_window_closed(1));
  EXPECT_TRUE(capture.has(Level::Info, "tarvo_rozu::event_bus", "Removed from bus: ID 1 - Total remaining: 0"));
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "Window closed: ID 1"));
  const auto events = drain();
  // In order: window 1 detected, 77 closed, 1 closed. Index 1 is therefore the id that was never
  // stored.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(std::get<ev::WindowClosed>(events[1]).window_id, 77u);
  EXPECT_TRUE(bus.window_snapshot().empty());
}

TEST_F(Registry, TitleChanges) {
  // The last field is the character name. It starts out set, so the retitling below has something
  // to clear.
  TabInstance kiwi{1, "Kiwi - A - Release", false, "Kiwi"};
  ASSERT_TRUE(bus.report_detected_window(kiwi));
  drain();
  // Known window losing its character name.
  ASSERT_TRUE(bus.report_title_change(1, kiwi.title, "Tarvo"));
  auto snap = bus.window_snapshot();
  EXPECT_EQ(snap[0].title, "Tarvo");
  EXPECT_EQ(snap[0].char_name, std::nullopt);
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<ev::TitleChanged>(events[0]).new_title, "Tarvo");

  // Unknown window without a character: nothing at all.
  ASSERT_TRUE(bus.report_title_change(2, "", "Tarvo"));
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(bus.window_snapshot().size(), 1u);

  // Unknown window whose title reveals a character: one WindowDetected, inactive.
  ASSERT_TRUE(bus.report_title_change(2, "Tarvo", "Lime - B - Release"));
  events = drain();
  ASSERT_EQ(events.size(), 1u);
  // std::get throws if the event is of another type, so this line checks the type too. The
  // reference points into events and must not be used once events is assigned again below.
  const auto& detected = std::get<ev::WindowDetected>(events[0]).instance;
  EXPECT_EQ(detected.id, 2u);
  EXPECT_FALSE(detected.active);
  EXPECT_EQ(detected.char_name, std::optional<std::string>("Lime"));
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::observer",
                          "TitleChanged for unknown window 2 reveals character title 'Lime - B - Release' "
                          "\xE2\x80\x94 synthesizing WindowDetected"));
  // A second change is then a change of a known window.
  ASSERT_TRUE(bus.report_title_change(2, "Lime - B - Release", "Lime - C - Release"));
  events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::TitleChanged>(events[0]));
}

TEST_F(Registry, NonWaitingSnapshotIsEmptyWhileAWriterHoldsTheLock) {
  ASSERT_TRUE(bus.report_detected_window(titled_tab(1, "a")));
  {
    // The lock is held until the inner block ends, which is why the last check stands outside it.
    auto hold = testing::RegistryProbe::hold_for_writing(bus);
    // Starts with one tab so that an empty result means something: an untouched vector would still
    // hold the sentinel.
    std::vector<TabInstance> seen{titled_tab(0, "sentinel")};
    // The snapshot is tried on a second thread because this one already holds the lock, and a
    // standard mutex must not be tried again by its owner.
    std::thread reader([&] { seen = bus.try_window_snapshot(); });
    reader.join();
    EXPECT_TRUE(seen.empty());
  }
  // The same call now finds the tab, so the empty result above meant a busy lock and not an empty
  // registry.
  EXPECT_EQ(bus.try_window_snapshot().size(), 1u);
}

TEST(RegistryWithoutSubscriber, ReportsSucceedAndStore) {
  WindowBus bus;
  // Publishing without a receiver is no failure: the report returns success and the tab is stored.
  EXPECT_TRUE(bus.report_detected_window(titled_tab(4, "a")));
  EXPECT_EQ(bus.window_snapshot().size(), 1u);
}

}  // namespace
}  // namespace tarvo
