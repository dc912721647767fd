#include <gtest/gtest.h>

#include "views/window_position.hpp"

namespace tarvo {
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
  };
  for (const auto& c : cases) {
    const Point p = initial_window_position(c.config, c.monitors);
    EXPECT_FLOAT_EQ(p.x, c.expected.x);
    EXPECT_FLOAT_EQ(p.y, c.expected.y);
  }
}

// Where the window finally stands, in physical pixels: the computed or stored
// logical position, kept wholly inside the nearest work area.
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
      {"far left: onto the negative monitor", {-5000.0f, 300.0f}, {fhd, left}, {-1280, 300, 1.0f}},
      {"below the short left monitor", {-700.0f, 1050.0f}, {left, fhd}, {-700, 947, 1.0f}},
      {"mixed scales: on the 100 % secondary", {3000.0f, 500.0f}, {primary150, right100}, {3000, 500, 1.0f}},
      {"mixed scales: on the 150 % primary", {820.0f, 829.0f}, {right100, primary150}, {1230, 1244, 1.5f}},
      {"mixed scales: the gap between the logical areas", {2000.0f, 500.0f}, {primary150, right100},
       {2685, 750, 1.5f}},
      {"straddling two areas: the larger share wins", {1850.0f, 500.0f}, {fhd, beside}, {1790, 500, 1.0f}},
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

}  // namespace
}  // namespace tarvo
