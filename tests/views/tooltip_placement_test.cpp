// Where a tab's tooltip window goes, against the bar and the monitor's work
// area: under or over the bar, centred on the tab, inside the work area, never
// on the tab while any spot leaves it free.
#include <gtest/gtest.h>

#include <string>

#include "views/tooltip_placement.hpp"

namespace tarvo {
namespace {

// A bar of `tabs` tabs (35 logical pixels each, then ⚙) at (x, y) at a
// scale; the tooltip's place for its tab `index`.
struct TooltipPlacementCase {
  std::string what;
  PhysicalRect work;
  int bar_x = 0;
  int bar_y = 0;
  int tabs = 1;
  int index = 0;
  float scale = 1.0f;
  int width = 0;  // the tooltip's size
  int height = 0;
  ScreenPoint expected;
};

TooltipPlacement tooltip_placement_for(const TooltipPlacementCase& c) {
  const auto px = [&](float logical) { return static_cast<int>(logical * c.scale); };
  const PhysicalRect bar{c.bar_x, c.bar_y, px(35.0f * static_cast<float>(c.tabs) + 24.5f), px(37.0f)};
  const PhysicalRect tab{c.bar_x + px(35.0f * static_cast<float>(c.index)), c.bar_y + px(1.0f), px(35.0f), px(35.0f)};
  return {tab, bar, c.work, c.width, c.height, px(2.0f)};
}

bool tooltip_covers(const ScreenPoint& at, int width, int height, const PhysicalRect& r) {
  return at.x < r.x + r.width && r.x < at.x + width && at.y < r.y + r.height && r.y < at.y + height;
}

TEST(TooltipPlacement, UnderOrOverTheBarCentredOnTheTabAndInsideTheWorkArea) {
  const PhysicalRect full_hd{0, 0, 1920, 1040};
  const PhysicalRect left_monitor{-1280, 0, 1280, 984};  // a second monitor left of the first
  const PhysicalRect raised{200, 100, 1600, 900};         // a work area not at (0, 0)
  const TooltipPlacementCase cases[] = {
      // 100 %: a gap of 2 under the bar (37 high), centred on the tab (17 in).
      {"middle of the screen: under the bar", full_hd, 800, 500, 3, 1, 1.0f, 120, 22, {792, 539}},
      {"bar at the top of the work area: under it", full_hd, 800, 0, 3, 0, 1.0f, 120, 22, {757, 39}},
      {"bar at the bottom of the work area: over it", full_hd, 800, 1003, 3, 2, 1.0f, 120, 22, {827, 979}},
      {"tab at the left edge: pushed right into the area", full_hd, 0, 500, 3, 0, 1.0f, 120, 22, {0, 539}},
      {"tab at the right edge: pushed left into the area", full_hd, 1790, 500, 3, 2, 1.0f, 120, 22, {1800, 539}},
      {"left edge, bottom: over the bar, pushed right", full_hd, 0, 1003, 1, 0, 1.0f, 200, 22, {0, 979}},
      // 150 %: the bar is 55 high, the gap 3, a tab 52 wide starting every 52.
      {"150 %: under the bar", full_hd, 600, 300, 4, 3, 1.5f, 300, 33, {633, 358}},
      {"150 %: bar at the bottom: over it", full_hd, 600, 985, 4, 1, 1.5f, 300, 33, {528, 949}},
      {"150 %: tab at the right edge", full_hd, 1674, 300, 4, 3, 1.5f, 300, 33, {1620, 358}},
      // Negative coordinates: the monitor left of the primary one.
      {"left monitor: under the bar", left_monitor, -700, 200, 2, 1, 1.0f, 150, 22, {-723, 239}},
      {"left monitor: tab at its left edge", left_monitor, -1280, 200, 2, 0, 1.0f, 150, 22, {-1280, 239}},
      {"left monitor: tab at its right edge, bar at the bottom", left_monitor, -94, 947, 2, 1, 1.0f, 150, 22,
       {-150, 923}},
      {"left monitor at 150 %: over the bar", left_monitor, -700, 929, 2, 0, 1.5f, 240, 33, {-794, 893}},
      // A work area that starts at (200, 100).
      {"raised area: bar at its top", raised, 900, 100, 3, 1, 1.0f, 120, 22, {892, 139}},
      {"raised area: tab at its left edge", raised, 200, 400, 3, 0, 1.0f, 120, 22, {200, 439}},
      {"raised area: bar at its bottom", raised, 900, 963, 3, 1, 1.0f, 120, 22, {892, 939}},
      // Wider than the work area: its left edge on the area's, the text's start seen.
      {"wider than the work area", raised, 1000, 400, 3, 2, 1.0f, 1700, 22, {200, 439}},
      {"wider than the left monitor", left_monitor, -600, 400, 3, 2, 1.5f, 1400, 33, {-1280, 458}},
  };
  for (const TooltipPlacementCase& c : cases) {
    const TooltipPlacement p = tooltip_placement_for(c);
    const ScreenPoint at = tooltip_origin(p);
    EXPECT_EQ(at, c.expected) << c.what << ": got (" << at.x << ", " << at.y << ")";
    EXPECT_FALSE(tooltip_covers(at, c.width, c.height, p.tab)) << c.what;
    EXPECT_FALSE(tooltip_covers(at, c.width, c.height, p.bar)) << c.what;
    EXPECT_GE(at.y, c.work.y) << c.what;
    EXPECT_LE(at.y + c.height, c.work.y + c.work.height) << c.what;
    if (c.width <= c.work.width) {
      EXPECT_GE(at.x, c.work.x) << c.what;
      EXPECT_LE(at.x + c.width, c.work.x + c.work.width) << c.what;
    }
  }
}

// A bar of several rows that fills the work area's height but for the rows
// around the tab: the tooltip goes right under or over the tab's own row
// edge, on the other rows but not on the tab.
TEST(TooltipPlacement, ATallBarLeavesRoomOnlyBesideTheTabsRow) {
  const PhysicalRect work{0, 0, 1024, 728};
  TooltipPlacement p{.tab = {100, 301, 35, 35}, .bar = {0, 0, 1024, 728}, .work = work, .width = 120, .height = 22,
                     .gap = 2};
  EXPECT_EQ(tooltip_origin(p), (ScreenPoint{57, 338}));  // under the tab
  p.tab = {100, 701, 35, 26};                            // the last row, at the area's bottom
  EXPECT_EQ(tooltip_origin(p), (ScreenPoint{57, 677}));  // over the tab
}

// No spot leaves the tab free (a work area hardly taller than the bar):
// staying on the screen wins; the tooltip goes to the roomier side.
TEST(TooltipPlacement, WithNoRoomAnywhereTheWorkAreaWins) {
  TooltipPlacement p{.tab = {10, 21, 35, 35}, .bar = {0, 20, 94, 37}, .work = {0, 0, 800, 70}, .width = 120,
                     .height = 40, .gap = 2};
  EXPECT_EQ(tooltip_origin(p), (ScreenPoint{0, 0}));  // 20 above against 13 below: over it, at the top
  p.bar.y = 25;
  p.tab.y = 26;
  p.work = {0, 0, 800, 100};  // 25 above, 38 below: under it, at the bottom
  EXPECT_EQ(tooltip_origin(p), (ScreenPoint{0, 60}));
  p.height = 150;  // taller than the area: its top line stays on it
  EXPECT_EQ(tooltip_origin(p), (ScreenPoint{0, 0}));
}

}  // namespace
}  // namespace tarvo
