// The desktop's top-level windows, read the way that asks the system least.
#pragma once

#include <windows.h>

namespace tarvo::win32 {

// Calls `visit` for every top-level window of the calling thread's desktop, in
// the order EnumWindows reports them, until it returns FALSE. This is
// EnumDesktopWindows on the current desktop: the same windows in the same
// order, without the existence check that Wine's EnumWindows makes of each
// window (one call to its server per window). A window destroyed after the
// list was taken is still visited; every read of it then fails.
bool enum_top_level_windows(WNDENUMPROC visit, LPARAM param);

// IsWindowVisible of a top-level window: its own WS_VISIBLE style, since its
// only ancestor is the desktop, which counts as visible. One read instead of
// the style of each window up the parent chain.
bool top_level_visible(HWND hwnd);

}  // namespace tarvo::win32
