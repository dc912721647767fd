#include "observers/hook_latency.hpp"

#include <gtest/gtest.h>
#include "support/tabs.hpp"

namespace tarvo::hooks {
namespace {

using namespace std::chrono_literals;

using testing::titled_tab;

// Each frame reports exactly the marked windows whose tab appeared, changed
// (title or active) or went, with the age of their latest mark; a mark stays
// until a frame shows a change of its window.
TEST(HookLatency, AFrameReportsTheMarkedWindowsItChanged) {
  HookMarks marks;
  DrawnTabs drawn;
  const auto t0 = LatencyClock::time_point{} + 1s;

  marks.mark(1, t0);
  auto shown = drawn.frame({titled_tab(1, "A"), titled_tab(2, "B")}, marks, t0 + 3ms);  // 2 appears unmarked
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::pair<WindowId, LatencyClock::duration>{1, 3ms}));

  marks.mark(2, t0 + 4ms);  // nothing changes on screen: the mark waits
  EXPECT_TRUE(drawn.frame({titled_tab(1, "A"), titled_tab(2, "B")}, marks, t0 + 5ms).empty());
  marks.mark(2, t0 + 6ms);  // a later event of the same window replaces the mark
  shown = drawn.frame({titled_tab(1, "A"), titled_tab(2, "B2")}, marks, t0 + 10ms);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::pair<WindowId, LatencyClock::duration>{2, 4ms}));

  marks.mark(1, t0 + 11ms);
  shown = drawn.frame({titled_tab(1, "A", true), titled_tab(2, "B2")}, marks, t0 + 12ms);  // activation
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, 1u);

  marks.mark(2, t0 + 13ms);
  shown = drawn.frame({titled_tab(1, "A", true)}, marks, t0 + 20ms);  // closed
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], (std::pair<WindowId, LatencyClock::duration>{2, 7ms}));
  EXPECT_FALSE(marks.take(2).has_value());
}

}  // namespace
}  // namespace tarvo::hooks
