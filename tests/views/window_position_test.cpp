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

TEST(InitialWindowPosition, RememberedOrComputed) {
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
  };
  for (const auto& c : cases) {
    const Point p = initial_window_position(c.config, c.monitors);
    EXPECT_FLOAT_EQ(p.x, c.expected.x);
    EXPECT_FLOAT_EQ(p.y, c.expected.y);
  }
}

}  // namespace
}  // namespace tarvo
