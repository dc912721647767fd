// The monitors of this desktop for the window's placement.
#include "os/win32/monitors.hpp"
#include "views/window_position.hpp"

namespace tarvo {

std::vector<MonitorArea> list_monitors() {
  std::vector<MonitorArea> out;
  for (const win32::MonitorWorkArea& m : win32::list_monitor_work_areas()) {
    out.push_back({m.work.left, m.work.top, m.work.right - m.work.left, m.work.bottom - m.work.top, m.primary,
                   static_cast<float>(m.dpi) / 96.0f});
  }
  return out;
}

}  // namespace tarvo
