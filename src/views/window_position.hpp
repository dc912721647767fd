// Where the main window opens: the remembered position, or centred for the
// expected number of tabs above the bottom of the primary monitor's work area;
// in every case wholly inside a work area. Positions and sizes are logical
// pixels until the one conversion to the physical pixels of the monitor the
// window lands on.
#pragma once

#include <cstdint>
#include <vector>

#include "models/config.hpp"

namespace tarvo {

// A monitor's work area in physical pixels (as a Per-Monitor V2 program sees
// it) and its scale (1.5 at 144 dpi).
struct MonitorArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
  float scale = 1.0f;
};

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct LogicalRect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const LogicalRect&, const LogicalRect&) = default;
};

// A monitor's work area in logical pixels: its physical rectangle divided by its scale.
LogicalRect logical_work_area(const MonitorArea& monitor);

// Pure: the configuration and the monitors (in any order) give a logical position.
Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors);

// Where a window ends up, in physical pixels, with the scale of its monitor.
struct Placement {
  int x = 0;
  int y = 0;
  float scale = 1.0f;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Pure: a window of the given logical size at a logical position, moved by the
// least distance needed to lie wholly inside the nearest work area (left and
// top edges win when it is larger than the area), then converted once to the
// physical pixels of that monitor. Without monitors the position stays.
Placement place_on_screen(Point position, float width, float height, const std::vector<MonitorArea>& monitors);

// The logical size of the bar with the expected number of tabs.
inline float expected_bar_width(std::uint32_t accounts) { return 35.0f * static_cast<float>(accounts) + 24.5f; }

// Reads the configuration and lists the monitors of this desktop.
Point initial_window_position();

// The work areas of the monitors (Windows: EnumDisplayMonitors, GetMonitorInfoW, GetDpiForMonitor).
std::vector<MonitorArea> list_monitors();

}  // namespace tarvo
