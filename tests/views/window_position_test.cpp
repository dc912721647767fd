#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "views/app.hpp"
#include "views/window_position.hpp"

namespace tarvo {

void PrintTo(const Placement& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ") at " << p.scale; }

namespace {

Config with(std::uint32_t accounts, std::optional<std::int32_t> x = {}, std::optional<std::int32_t> y = {}) {
  Config c;
  c.accounts = accounts;
  c.x = x;
  c.y = y;
  return c;
}

TEST(InitialWindowPosition, RememberedOrComputedInLogicalPixels) {
  const MonitorArea primary{0, 0, 1920, 1040, true};
  const MonitorArea left{-1280, 0, 1280, 984, false};
  struct Case {
    Config config;
    std::vector<MonitorArea> monitors;
    Point expected;
  };
  const Case cases[] = {
      {with(8), {primary}, {820.0f, 797.0f}},
      {with(0), {primary}, {960.0f, 797.0f}},                 // left edge at the centre
      {with(8, 100, 200), {primary}, {100.0f, 200.0f}},        // remembered position
      {with(8, 100, std::nullopt), {primary}, {820.0f, 797.0f}},  // one coordinate alone is ignored
      {with(8), {}, {100.0f, 100.0f}},                          // no monitor
      {with(8), {left, primary}, {820.0f, 797.0f}},             // the primary one, wherever it is
      {with(2), {MonitorArea{1920, 0, 1000, 500, false}, MonitorArea{0, 100, 800, 600, false}},
       {365.0f, 100.0f + 600.0f - 35.0f - 120.0f}},             // none primary: leftmost
      // The work area is divided by its monitor's scale before the formula.
      {with(8), {MonitorArea{0, 0, 1920, 1080, true, 1.5f}}, {500.0f, 541.0f}},
      {with(8), {MonitorArea{0, 0, 1920, 1040, true, 1.25f}}, {628.0f, 832.0f - 35.0f - 166.4f}},
      {with(8), {MonitorArea{0, 0, 3840, 2160, true, 2.0f}}, {820.0f, 829.0f}},
      // More tabs than a row holds: the row of 18 centred (1024 x 768 at 150 %).
      {with(22), {MonitorArea{0, 0, 1024, 768, true, 1.5f}}, {(1024.0f / 1.5f - 630.0f) / 2.0f, 512.0f - 35.0f - 102.4f}},
  };
  for (const auto& c : cases) {
    const Point p = initial_window_position(c.config, c.monitors);
    EXPECT_FLOAT_EQ(p.x, c.expected.x);
    EXPECT_FLOAT_EQ(p.y, c.expected.y);
  }
}

// Where the window finally stands, in physical pixels: the computed or stored
// logical position, kept wholly inside the work area of the monitor holding it.
TEST(PlaceOnScreen, ConvertsOnceWithTheScaleOfTheMonitorItLandsOn) {
  const float three_tabs = expected_bar_width(3);  // 129.5
  const MonitorArea fhd{0, 0, 1920, 1080, true};
  const MonitorArea fhd150{0, 0, 1920, 1080, true, 1.5f};
  const MonitorArea left{-1280, 0, 1280, 984, false};
  const MonitorArea primary150{0, 0, 2880, 1620, true, 1.5f};  // logical 0..1920
  const MonitorArea right100{2880, 0, 1920, 1080, false};      // logical 2880..4800
  const MonitorArea beside{1920, 0, 1920, 1080, false};
  struct Case {
    const char* what;
    Point position;
    std::vector<MonitorArea> monitors;
    Placement expected;
  };
  const Case cases[] = {
      {"150 %: the default position", {500.0f, 541.0f}, {fhd150}, {750, 812, 1.5f}},
      {"100 %: inside stays", {820.0f, 797.0f}, {fhd}, {820, 797, 1.0f}},
      {"200 %", {820.0f, 829.0f}, {MonitorArea{0, 0, 3840, 2160, true, 2.0f}}, {1640, 1658, 2.0f}},
      {"125 %", {628.0f, 630.6f}, {MonitorArea{0, 0, 1920, 1040, true, 1.25f}}, {785, 788, 1.25f}},
      {"stored inside at 150 %", {100.0f, 200.0f}, {fhd150}, {150, 300, 1.5f}},
      {"partly outside the right edge", {1900.0f, 500.0f}, {fhd}, {1790, 500, 1.0f}},
      {"partly above the top", {300.0f, -20.0f}, {fhd}, {300, 0, 1.0f}},
      {"far outside, 150 %", {6000.0f, 5000.0f}, {fhd150}, {1725, 1024, 1.5f}},
      {"negative monitor left of the primary", {-500.0f, 300.0f}, {fhd, left}, {-500, 300, 1.0f}},
      // A position on no monitor's area was saved on a monitor that is gone: onto the primary one.
      {"far left of the negative monitor: onto the primary", {-5000.0f, 300.0f}, {fhd, left}, {0, 300, 1.0f}},
      {"below the short left monitor: onto the primary", {-700.0f, 1050.0f}, {left, fhd}, {0, 1043, 1.0f}},
      {"mixed scales: on the 100 % secondary", {3000.0f, 500.0f}, {primary150, right100}, {3000, 500, 1.0f}},
      {"mixed scales: on the 150 % primary", {820.0f, 829.0f}, {right100, primary150}, {1230, 1244, 1.5f}},
      {"mixed scales: the gap between the logical areas", {2000.0f, 500.0f}, {primary150, right100},
       {2685, 750, 1.5f}},
      // Each logical area starts at its monitor's physical corner.
      {"mixed scales: on a 150 % secondary", {2120.0f, 200.0f}, {fhd, MonitorArea{1920, 0, 3840, 2110, false, 1.5f}},
       {2220, 300, 1.5f}},
      {"straddling two areas: the one holding the corner", {1850.0f, 500.0f}, {fhd, beside}, {1790, 500, 1.0f}},
      {"no monitor: the position stays", {6000.0f, 5000.0f}, {}, {6000, 5000, 1.0f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(place_on_screen(c.position, three_tabs, 37.0f, c.monitors), c.expected) << c.what;
  }
}

TEST(PlaceOnScreen, AWindowLargerThanTheAreaKeepsItsTopLeftInside) {
  const MonitorArea small{100, 50, 200, 30, true};
  EXPECT_EQ(place_on_screen({400.0f, 400.0f}, 304.5f, 37.0f, {small}), (Placement{100, 50, 1.0f}));
}

// A window never grows past the work area of the monitor holding most of it,
// and that height converts to no more physical pixels than the area has.
TEST(ResizedWindow, NoTallerThanTheWorkAreaOfItsMonitor) {
  const MonitorArea primary{0, 0, 1920, 1040, true, 1.5f};
  const MonitorArea right{1920, 0, 1280, 1024, false, 1.0f};
  struct Case {
    WindowResize resize;
    int physical_limit;
  };
  for (const Case c : {Case{{150, 150, 270, 500.0f, 1.5f}, 1040}, Case{{150, 150, 270, 1145.0f, 1.5f}, 1040},
                       Case{{2000, 10, 270, 1376.0f, 1.0f}, 1024}, Case{{-5000, 0, 270, 2000.0f, 1.5f}, 1040}}) {
    for (const bool moving : {false, true}) {
      const PhysicalRect at = resized_window(c.resize, moving, {primary, right});
      const float wanted = c.resize.height * c.resize.scale;
      EXPECT_LE(at.height, c.physical_limit) << c.resize.height;
      if (wanted <= static_cast<float>(c.physical_limit)) {
        EXPECT_EQ(at.height, static_cast<int>(std::ceil(wanted)));
      } else {
        EXPECT_GE(at.height, c.physical_limit - 1);
      }
    }
  }
  EXPECT_EQ(resized_window({10, 20, 100, 3000.0f, 1.0f}, false, {}), (PhysicalRect{10, 20, 100, 3000}));
}

// A drag of the bar (eight tabs) from a 100 % monitor onto a 150 % one on its
// right. Once most of the bar has crossed, the system gives it the new scale
// with a suggested rectangle whose top-left corner still lies on the old
// monitor. During the drag that place stays; once it ends, the bar goes
// wholly onto the monitor holding most of it, whose scale it has. Clamped to
// the monitor under its corner instead, it would cross back, change scale
// again and jitter until the corner crossed.
TEST(ResizedWindow, ADragAcrossMonitorsOfDifferentScale) {
  const std::vector<MonitorArea> monitors{MonitorArea{0, 0, 1920, 1040, true},
                                          MonitorArea{1920, 0, 3840, 2110, false, 1.5f}};
  const float bar = expected_bar_width(8);  // 304.5 x 37: 305 x 37 at 100 %, 457 x 56 at 150 %
  struct Case {
    const char* what;
    WindowResize resize;
    PhysicalRect during;  // inside the move loop
    PhysicalRect after;   // once it ended
  };
  const Case cases[] = {
      {"at 100 %, most still on the 100 % monitor", {1700, 500, bar, 37, 1.0f}, {1700, 500, 305, 37},
       {1615, 500, 305, 37}},
      {"at 150 % (the suggested rectangle), most on the 150 % monitor", {1700, 500, bar, 37, 1.5f},
       {1700, 500, 457, 56}, {1920, 500, 457, 56}},
      {"wholly on the 150 % monitor", {2400, 900, bar, 37, 1.5f}, {2400, 900, 457, 56}, {2400, 900, 457, 56}},
      {"past the 150 % monitor's bottom edge", {3000, 2090, bar, 37, 1.5f}, {3000, 2090, 457, 56},
       {3000, 2054, 457, 56}},
      {"above both, most over the 150 % one", {1800, -30, bar, 37, 1.5f}, {1800, -30, 457, 56}, {1920, 0, 457, 56}},
      // Over no work area (below the short 100 % monitor): the one nearest its corner.
      {"below the 100 % monitor", {500, 1500, bar, 37, 1.0f}, {500, 1500, 305, 37}, {500, 1003, 305, 37}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(resized_window(c.resize, /*moving=*/true, monitors), c.during);
    EXPECT_EQ(resized_window(c.resize, /*moving=*/false, monitors), c.after);
    EXPECT_EQ(settled_window(c.during, monitors), c.after) << "the end of the move";
    EXPECT_EQ(settled_window(c.after, monitors), c.after) << "settled stays";
  }
  EXPECT_EQ(monitor_holding_most({1700, 500, 457, 56}, monitors), &monitors[1]);
  EXPECT_EQ(monitor_holding_most({1700, 500, 305, 37}, monitors), &monitors[0]);
  EXPECT_EQ(monitor_holding_most({1700, 500, 305, 37}, {}), nullptr);

  // Saved where the drag ended, the bar reopens there at that monitor's scale.
  const PhysicalRect ended = settled_window({1700, 500, 457, 56}, monitors);
  const Point saved = stored_window_position(ended.x, ended.y, monitors);
  EXPECT_EQ(place_on_screen(saved, bar, 37, monitors), (Placement{ended.x, ended.y, 1.5f}));
}

// Saving and reopening the bar: the position its Moved event reports, kept as
// the configuration keeps it (whole numbers), then read back and placed.
struct Corner {
  int x;
  int y;
};

const float kEightTabs = expected_bar_width(8);

Placement reopen(Corner saved, const std::vector<MonitorArea>& at_save, const std::vector<MonitorArea>& at_load) {
  const Point reported = stored_window_position(saved.x, saved.y, at_save);
  Config config;
  config.accounts = 8;
  config.x = to_i32_saturating(reported.x);
  config.y = to_i32_saturating(reported.y);
  return place_on_screen(initial_window_position(config, at_load), kEightTabs, kBarHeight, at_load);
}

// The monitor whose work area holds the whole window at that monitor's scale, or -1.
int monitor_of(const Placement& at, const std::vector<MonitorArea>& monitors) {
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const MonitorArea& m = monitors[i];
    const int w = static_cast<int>(std::ceil(kEightTabs * m.scale));
    const int h = static_cast<int>(std::ceil(kBarHeight * m.scale));
    if (at.scale == m.scale && at.x >= m.left && at.y >= m.top && at.x + w <= m.left + m.width &&
        at.y + h <= m.top + m.height) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Monitors of different scales, each work area in physical pixels.
const MonitorArea kPrimary100{0, 0, 1920, 1040, true};
const MonitorArea kRight150{1920, 0, 3840, 2110, false, 1.5f};
const MonitorArea kPrimary150{0, 0, 2880, 1560, true, 1.5f};
const MonitorArea kLeft100{-1920, 0, 1920, 1040, false};
const MonitorArea kBelow150{0, 1080, 3840, 2110, false, 1.5f};

TEST(SavedPosition, ReopensOnItsMonitorAtTheSamePhysicalSpot) {
  struct Case {
    const char* what;
    std::vector<MonitorArea> monitors;
    Corner saved;
    int monitor;
  };
  const Case cases[] = {
      {"150 % right of a 100 % primary", {kPrimary100, kRight150}, {2220, 300}, 1},
      {"150 % right of a 100 % primary: its corner", {kPrimary100, kRight150}, {1920, 0}, 1},
      {"150 % right of a 100 % primary: odd pixels", {kPrimary100, kRight150}, {2101, 1001}, 1},
      {"100 % left of a 150 % primary", {kPrimary150, kLeft100}, {-1000, 500}, 1},
      {"100 % left of a 150 % primary: on the primary", {kLeft100, kPrimary150}, {301, 1201}, 1},
      {"150 % below a 100 % primary", {kPrimary100, kBelow150}, {600, 1300}, 1},
      {"150 % below a 100 % primary: its corner", {kPrimary100, kBelow150}, {0, 1080}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Placement at = reopen(c.saved, c.monitors, c.monitors);
    EXPECT_EQ(monitor_of(at, c.monitors), c.monitor);
    EXPECT_LE(std::abs(at.x - c.saved.x), 1);
    EXPECT_LE(std::abs(at.y - c.saved.y), 1);
    // A new size for the bar leaves it where it is, to the pixel.
    const Placement resized =
        place_on_screen(logical_window_position(c.saved.x, c.saved.y, c.monitors), kEightTabs, kBarHeight, c.monitors);
    EXPECT_EQ(resized, (Placement{c.saved.x, c.saved.y, c.monitors[static_cast<std::size_t>(c.monitor)].scale}));
  }
}

TEST(SavedPosition, AMonitorThatIsGoneSendsTheBarOntoThePrimary) {
  const MonitorArea middle100{1920, 0, 1920, 1040, false};
  const MonitorArea right150{3840, 0, 3840, 2110, false, 1.5f};
  const MonitorArea far_left100{-3840, 0, 1920, 1040, false};
  struct Case {
    const char* what;
    std::vector<MonitorArea> at_save;
    std::vector<MonitorArea> at_load;
    Corner saved;
    Placement expected;
  };
  const Case cases[] = {
      // In the first two the nearest remaining monitor is not the primary.
      {"the rightmost of three", {kPrimary100, middle100, right150}, {middle100, kPrimary100}, {4440, 900},
       {1615, 600, 1.0f}},
      {"the middle one on the left", {far_left100, kLeft100, kPrimary150}, {far_left100, kPrimary150}, {-1800, 500},
       {0, 750, 1.5f}},
      {"the only secondary", {kPrimary100, kRight150}, {kPrimary100}, {2220, 300}, {1615, 200, 1.0f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reopen(c.saved, c.at_save, c.at_load), c.expected) << c.what;
  }
}

// A corner on no work area (over a taskbar, past the desktop's edge) still
// names the monitor it is nearest to: the bar reopens there, moved inside.
TEST(SavedPosition, ACornerOffEveryWorkAreaReopensOnTheNearestMonitor) {
  const std::vector<MonitorArea> monitors{kPrimary100, kRight150};
  struct Case {
    const char* what;
    Corner saved;
    Placement expected;
  };
  const Case cases[] = {
      {"over the 150 % monitor's taskbar", {3000, 2130}, {3000, 2054, 1.5f}},
      {"past its right edge", {5800, 400}, {5303, 401, 1.5f}},
      {"above the primary", {700, -30}, {700, 0, 1.0f}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(reopen(c.saved, monitors, monitors), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace tarvo
