#include <gtest/gtest.h>

#include "observers/title_poller.hpp"
#include "support/log_capture.hpp"

namespace tarvo {
namespace {

constexpr const char* kBare = "Tarvo";
constexpr const char* kKiwi = "Kiwi - Warden - 3.1.2.5 - Release";

struct PollFixture : ::testing::Test {
  std::shared_ptr<WindowBus> bus = std::make_shared<WindowBus>();
  BusReceiver<WindowEvent> receiver = std::move(*bus->bus().subscribe());
  std::unordered_map<WindowId, std::string> seen;

  void pass(std::vector<TabInstance> list) { title_poll_pass(seen, list, *bus); }
  std::vector<WindowEvent> events() {
    std::vector<WindowEvent> out;
    while (auto r = receiver.try_recv()) out.push_back(*r->event());
    return out;
  }
  static TabInstance win(WindowId id, const char* title) { return TabInstance{id, title, false, {}}; }
};

TEST_F(PollFixture, ALoginIsReportedOnceAndUnknownWindowsBecomeDetected) {
  pass({win(1, kBare)});
  EXPECT_TRUE(events().empty());  // a first title is only recorded
  pass({win(1, kKiwi)});
  auto got = events();
  ASSERT_EQ(got.size(), 1u);  // the registry did not know window 1: detected, no TitleChanged
  EXPECT_EQ(std::get<ev::WindowDetected>(got[0]).instance.char_name, std::optional<std::string>("Kiwi"));
  pass({win(1, kKiwi)});
  pass({win(1, "Lime - Warden - 3.1.2.5 - Release")});
  got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<ev::TitleChanged>(got[0]).old_title, kKiwi);
}

TEST_F(PollFixture, ChangesBetweenTicksAndAbsencesAreNotReported) {
  pass({win(1, kBare), win(2, kBare)});
  pass({win(1, kBare)});               // 2 left out of one listing
  pass({win(1, kBare), win(2, kKiwi)});  // ... and back with a new title: a first title again
  EXPECT_TRUE(events().empty());
  EXPECT_EQ(seen.size(), 2u);
  pass({});
  EXPECT_TRUE(seen.empty());
}

// A lost report leaves a running client without a tab: the next listing adds
// it, but never brings back a window that closed while the listing ran.
TEST_F(PollFixture, AListingAddsTheWindowsTheRegistryLacks) {
  testing::LogCapture logs("debug");
  ASSERT_TRUE(bus->report_detected_window(win(1, kKiwi)));
  const auto before = bus->window_snapshot();
  ASSERT_TRUE(bus->report_window_closed(1));  // closed after the registry was read
  events();
  TabInstance active = win(2, kBare);
  active.active = true;
  EXPECT_EQ(reconcile_registry(before, {win(1, kKiwi), active, win(3, kKiwi), win(3, kKiwi)}, *bus), 2u);
  auto got = events();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(std::get<ev::WindowDetected>(got[0]).instance.id, 2u);
  EXPECT_TRUE(std::get<ev::WindowDetected>(got[0]).instance.active);  // the foreground client
  EXPECT_EQ(std::get<ev::WindowDetected>(got[1]).instance.id, 3u);
  EXPECT_FALSE(bus->find_window(1));
  EXPECT_TRUE(logs.has(log::Level::Debug, "tarvo_rozu::observers::title_poller",
                       "Reconciling: game window missing from the registry: ID 3"));
  EXPECT_EQ(reconcile_registry(bus->window_snapshot(), {win(2, kBare), win(3, kKiwi)}, *bus), 0u);
}

// A client whose title changed just before it closed: the listing still holds
// the new title, but the registry has dropped the window meanwhile. Reporting
// the change would bring the closed client's tab back for good.
TEST_F(PollFixture, AWindowThatClosedDuringTheListingKeepsItsTabClosed) {
  pass({win(1, kKiwi)});
  ASSERT_TRUE(bus->report_detected_window(win(1, kKiwi)));
  const auto before = bus->window_snapshot();
  ASSERT_TRUE(bus->report_window_closed(1));
  events();
  title_poll_pass(seen, {win(1, "Lime - Warden - 3.1.2.5 - Release")}, *bus, before);
  EXPECT_TRUE(events().empty());
  EXPECT_FALSE(bus->find_window(1));
}

// Two reports of a new window, the second with a newer title, leave the
// first title in the registry (the first report wins) while every poller has
// already seen the newer one: the listing mends it, but never undoes a title
// that was reported while it ran.
TEST_F(PollFixture, AListingMendsAnOldTitleButNotOneReportedMeanwhile) {
  constexpr const char* kLime = "Lime - Warden - 3.1.2.5 - Release";
  ASSERT_TRUE(bus->report_detected_window(win(1, kKiwi)));
  ASSERT_TRUE(bus->report_detected_window(win(1, kLime)));
  ASSERT_TRUE(bus->report_detected_window(win(2, kKiwi)));
  EXPECT_EQ(bus->find_window(1)->title, kKiwi);
  const auto before = bus->window_snapshot();
  ASSERT_TRUE(bus->report_title_change(2, kKiwi, "Mint - Warden - 3.1.2.5 - Release"));  // while listing
  events();

  EXPECT_EQ(reconcile_registry(before, {win(1, kLime), win(2, kLime), win(1, kLime)}, *bus), 0u);
  auto got = events();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::get<ev::TitleChanged>(got[0]).window_id, 1u);
  EXPECT_EQ(std::get<ev::TitleChanged>(got[0]).old_title, kKiwi);
  EXPECT_EQ(bus->find_window(1)->char_name, std::optional<std::string>("Lime"));
  EXPECT_EQ(bus->find_window(2)->title, "Mint - Warden - 3.1.2.5 - Release");  // left for the next pass
  EXPECT_EQ(reconcile_registry(bus->window_snapshot(), {win(1, kLime), win(2, kLime)}, *bus), 0u);
  EXPECT_EQ(bus->find_window(2)->char_name, std::optional<std::string>("Lime"));
}

}  // namespace
}  // namespace tarvo
