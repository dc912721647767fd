// switch_reference.exe: the floor of a hotkey switch, for tools/measure_switch.sh.
// It registers ALT+SHIFT+1 and, on each press, brings the next of the test
// clients' windows it found at start to the front with one SetForegroundWindow
// call; nothing else. ALT+SHIFT+C ends it. Prints "ready windows=<n>" once
// registered.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

BOOL CALLBACK collect(HWND hwnd, LPARAM param) {
  wchar_t cls[64] = {};
  GetClassNameW(hwnd, cls, 64);
  if (IsWindowVisible(hwnd) && lstrcmpW(cls, L"TarvoFakeClientWindow") == 0) {
    reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
  }
  return TRUE;
}

}  // namespace

int wmain() {
  std::vector<HWND> windows;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
  if (windows.empty()) return 1;
  if (!RegisterHotKey(nullptr, 1, MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, '1')) return 1;
  if (!RegisterHotKey(nullptr, 2, MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, 'C')) return 1;
  std::printf("ready windows=%zu\n", windows.size());
  std::fflush(stdout);
  std::size_t next = 0;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message != WM_HOTKEY) continue;
    if (msg.wParam == 2) break;
    SetForegroundWindow(windows[next++ % windows.size()]);
  }
  return 0;
}
