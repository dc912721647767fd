// Where the main window opens: the remembered position, or centred for the
// expected number of tabs above the bottom of the primary monitor's work area;
// in every case wholly inside a work area. Positions and sizes are logical
// pixels until the one conversion to the physical pixels of the monitor the
// window lands on.
//
// Logical positions are per monitor and anchored at the top-left corner of
// the monitor's work area: a physical point p on monitor m is logical
// m.corner + (p - m.corner) / m.scale. A monitor's logical area thus lies
// inside its physical one, the logical areas of distinct monitors never
// overlap, and a logical point names its monitor unambiguously. On a monitor
// whose work area starts at (0, 0) this is the physical position divided by
// the scale.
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

// A monitor's work area in logical pixels: its physical top-left corner, and
// its physical size divided by its scale.
LogicalRect logical_work_area(const MonitorArea& monitor);

// Pure: the configuration and the monitors (in any order) give a logical
// position. Without a stored one the expected tabs are centred, in the rows
// they take when they pass the work area's width.
Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors);

// Pure: the monitor a window at a logical position goes to: the one whose
// logical area holds the position, else (the monitor it was saved on is gone)
// the primary one. Nothing without monitors.
const MonitorArea* monitor_for(Point position, const std::vector<MonitorArea>& monitors);

// Where a window ends up, in physical pixels, with the scale of its monitor.
struct Placement {
  int x = 0;
  int y = 0;
  float scale = 1.0f;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// Pure: a window of the given logical size at a logical position, moved by the
// least distance needed to lie wholly inside the work area of monitor_for
// the position, left and top edges winning when it is
// larger than the area, then converted once to the physical pixels of that
// monitor. Without monitors the position stays.
Placement place_on_screen(Point position, float width, float height, const std::vector<MonitorArea>& monitors);

// Pure: the logical position of a window whose top-left corner is at the
// physical point (x, y), on the monitor whose work area holds that corner or
// else the nearest one. A corner outside that work area (over a taskbar, past
// an edge) is brought just inside the monitor's logical area, so that
// place_on_screen finds the same monitor again. Without monitors the position
// stays.
Point logical_window_position(int x, int y, const std::vector<MonitorArea>& monitors);

// The same in whole logical pixels, as the configuration stores it. Reopened
// through place_on_screen, a window that fits at (x, y) lands on the same
// monitor within a physical pixel of it (at scales up to 250 %).
Point stored_window_position(int x, int y, const std::vector<MonitorArea>& monitors);

// A window's rectangle in physical pixels.
struct PhysicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const PhysicalRect&, const PhysicalRect&) = default;
};

// Pure: the monitor whose work area holds the largest part of `window`, the
// one whose scale the system gives a window that crosses monitors; when it
// overlaps none, the one nearest to its top-left corner. Nothing without
// monitors.
const MonitorArea* monitor_holding_most(const PhysicalRect& window, const std::vector<MonitorArea>& monitors);

// Pure: the window at the end of a move (or after a change of size or scale
// outside one): moved by the least distance to lie wholly inside the work area
// of the monitor holding most of it, its left and top edges winning when it is
// larger than the area. Only that monitor keeps the scale the window has:
// clamped to another (the one under its top-left corner, say), it would cross
// back and change scale again. Without monitors it stays.
PhysicalRect settled_window(const PhysicalRect& window, const std::vector<MonitorArea>& monitors);

// A window whose layout asks for a new logical size, or whose scale changed:
// its top-left corner now, in physical pixels, the size, and its scale.
struct WindowResize {
  int x = 0;
  int y = 0;
  float width = 0;
  float height = 0;
  float scale = 1.0f;
};

// Pure: the window's physical rectangle after a WindowResize. No taller than
// the work area of the monitor holding most of it. During a move (the
// system's move loop, which brings a change of scale with its suggested
// rectangle) its top-left corner stays where the move put it: the pointer
// holds the window, and a clamp would take it from under the pointer and back
// to the monitor of the old scale. Otherwise it is settled_window.
PhysicalRect resized_window(const WindowResize& resize, bool moving, const std::vector<MonitorArea>& monitors);

// The logical size of the bar with the expected number of tabs.
inline float expected_bar_width(std::uint32_t accounts) { return 35.0f * static_cast<float>(accounts) + 24.5f; }

// The work areas of the monitors (Windows: EnumDisplayMonitors, GetMonitorInfoW, GetDpiForMonitor).
std::vector<MonitorArea> list_monitors();

}  // namespace tarvo
