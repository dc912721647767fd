/*
 * Lists the monitors with their work areas and dpi, and finds the work area nearest a point. The
 * listing passes its result vector through the enumeration's LPARAM to a callback that appends one
 * entry per readable monitor.
 */
#include "os/win32/monitors.hpp"

namespace tarvo::win32 {

namespace {

// GetDpiForMonitor lives in shcore.dll, which older systems lack. The library
// is loaded once and stays for the life of the process.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);

GetDpiForMonitorFn get_dpi_for_monitor() {
  static const GetDpiForMonitorFn get_dpi = [] {
    HMODULE shcore = LoadLibraryW(L"shcore.dll");
    return shcore ? reinterpret_cast<GetDpiForMonitorFn>(
                        reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
                  : nullptr;
  }();
  return get_dpi;
}

BOOL CALLBACK add_monitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const GetDpiForMonitorFn get_dpi = get_dpi_for_monitor();
    UINT dx = 96;
    UINT dy = 96;
    // A missing function, a failed call or a zero dpi all end at 96, whatever the call left in dx.
    if (!get_dpi || FAILED(get_dpi(monitor, 0 /* MDT_EFFECTIVE_DPI */, &dx, &dy)) || dx == 0) dx = 96;
    reinterpret_cast<std::vector<MonitorWorkArea>*>(data)->push_back(
        {info.rcWork, (info.dwFlags & MONITORINFOF_PRIMARY) != 0, dx});
  }
  // TRUE keeps the enumeration going, so a monitor whose information cannot be read is left out
  // without ending the list.
  return TRUE;
}

}  // namespace

std::vector<MonitorWorkArea> list_monitor_work_areas() {
  std::vector<MonitorWorkArea> out;
  EnumDisplayMonitors(nullptr, nullptr, &add_monitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

std::optional<RECT> work_area_nearest(POINT point) {
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (!GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST), &info)) return std::nullopt;
  return info.rcWork;
}

}  // namespace tarvo::win32
