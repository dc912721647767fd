// The monitors of this desktop as the system reports them to a Per-Monitor V2
// program: work areas in physical pixels and the effective dpi of each.
#pragma once

#include <windows.h>

#include <optional>
#include <vector>

namespace tarvo::win32 {

struct MonitorWorkArea {
  RECT work{};           // physical pixels
  bool primary = false;  // MONITORINFOF_PRIMARY
  UINT dpi = 96;         // effective dpi; 96 where the system cannot tell
};

// Every monitor (EnumDisplayMonitors, GetMonitorInfoW, GetDpiForMonitor), in
// the system's order.
std::vector<MonitorWorkArea> list_monitor_work_areas();

// The work area of the monitor nearest to a physical point; nothing when the
// system cannot tell.
std::optional<RECT> work_area_nearest(POINT point);

}  // namespace tarvo::win32
