/*
 * Enumerates the desktop's top-level windows through a caller's callback and tests a window's
 * visible style.
 */
#include "os/win32/top_level.hpp"

namespace tarvo::win32 {

bool enum_top_level_windows(WNDENUMPROC visit, LPARAM param) {
  return EnumDesktopWindows(nullptr, visit, param) != FALSE;
}

bool top_level_visible(HWND hwnd) { return (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0; }

}  // namespace tarvo::win32
