// Where the main window opens: the remembered position, or centred for the
// expected number of tabs above the bottom of the primary monitor's work area.
#pragma once

#include <cstdint>
#include <vector>

#include "models/config.hpp"

namespace tarvo {

struct MonitorArea {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool primary = false;
};

struct Point {
  float x = 0;
  float y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Pure: the configuration and the monitors' work areas (in any order).
Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors);

// Reads the configuration and lists the monitors of this desktop.
Point initial_window_position();

// The work areas of the monitors (Windows: EnumDisplayMonitors and GetMonitorInfoW).
std::vector<MonitorArea> list_monitors();

}  // namespace tarvo
