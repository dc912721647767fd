#include <gtest/gtest.h>

#include <cmath>

#include "views/app.hpp"
#include "views/settings/placement.hpp"

namespace tarvo {
namespace {

// The open panel on common work areas and scales, with the bar at the default
// position and at (and beyond) every edge: the window lies inside the work
// area whenever it fits, moved from the bar's own position only as far as needed.
TEST(PanelPlacement, TheOpenWindowStaysInsideTheWorkArea) {
  struct Area {
    int left, top, width, height;
  };
  const Area areas[] = {{0, 0, 1920, 1080}, {0, 0, 1366, 768}, {0, 0, 3840, 2160}, {1920, -300, 1366, 768}};
  int pinned = 0;
  for (const Area& a : areas) {
    for (const float scale : {1.0f, 1.5f, 2.0f}) {
      SCOPED_TRACE(::testing::Message() << a.width << "x" << a.height << " at " << scale);
      const MonitorArea work{a.left, a.top, a.width, a.height, true};
      // Open with no named tab: 270 × (420 + 37) logical pixels.
      TarvoRozu state;
      state.settings_open = true;
      const Size open = layout_size(state);
      const int w = static_cast<int>(std::ceil(open.width * scale));
      const int h = static_cast<int>(std::ceil(open.height * scale));
      const int bar_w = static_cast<int>(std::ceil(kSettingsButtonWidth * scale));
      const int bar_h = static_cast<int>(std::ceil(kBarHeight * scale));
      Config eight;
      eight.accounts = 8;
      const MonitorArea logical{static_cast<int>(a.left / scale), static_cast<int>(a.top / scale),
                                static_cast<int>(a.width / scale), static_cast<int>(a.height / scale), true};
      const Point home = initial_window_position(eight, {logical});
      const int right = a.left + a.width;
      const int bottom = a.top + a.height;
      const ScreenPoint bars[] = {
          {static_cast<int>(home.x * scale), static_cast<int>(home.y * scale)},  // the default position
          {a.left, a.top},           {right - bar_w, a.top},          {a.left, bottom - bar_h},
          {right - bar_w, bottom - bar_h}, {a.left - 500, a.top - 500}, {right + 500, bottom + 500},
          {a.left + a.width / 2, a.top + a.height / 2},
      };
      for (const ScreenPoint bar : bars) {
        SCOPED_TRACE(::testing::Message() << "bar at " << bar.x << "," << bar.y);
        const ScreenPoint at = panel_window_origin(bar, w, h, work);
        EXPECT_GE(at.x, a.left);
        EXPECT_LE(at.x + w, right);
        const bool fits = h <= a.height;
        if (fits) {
          EXPECT_GE(at.y, a.top);
          EXPECT_LE(at.y + h, bottom);
        } else {
          EXPECT_EQ(at.y, a.top);  // too tall for the area: its top stays visible
          ++pinned;
        }
        // Moved only where needed.
        if (bar.x >= a.left && bar.x + w <= right) {
          EXPECT_EQ(at.x, bar.x);
        }
        if (fits && bar.y >= a.top && bar.y + h <= bottom) {
          EXPECT_EQ(at.y, bar.y);
        }
      }
    }
  }
  EXPECT_EQ(pinned, 2 * 8);  // only 1366 × 768 at 200 %, where 457 logical pixels exceed 384
}

TEST(PanelPlacement, TheDefaultPositionOnFullHdMovesUpJustEnough) {
  const MonitorArea work{0, 0, 1920, 1040, true};  // a taskbar of 40 below
  EXPECT_EQ(panel_window_origin({820, 797}, 270, 457, work), (ScreenPoint{820, 583}));
  EXPECT_EQ(panel_window_origin({820, 100}, 270, 457, work), (ScreenPoint{820, 100}));
}

}  // namespace
}  // namespace tarvo
