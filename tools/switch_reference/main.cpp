// switch_reference.exe: the floor of a hotkey switch, for tools/measure_switch.sh.
// It registers ALT+SHIFT+<next> and, on each press, brings the test client's
// window after the one in front (of those it found at start) to the front
// with one SetForegroundWindow call; nothing else. ALT+SHIFT+<end> ends it. Prints
// "ready windows=<n>" once registered.
//   switch_reference.exe [next end]   (keys: one letter or digit; default 1 C)
#include <windows.h>

#include <cstdio>
#include <cwctype>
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

int wmain(int argc, wchar_t** argv) {
  const UINT next_key = argc > 2 ? static_cast<UINT>(towupper(argv[1][0])) : '1';
  const UINT end_key = argc > 2 ? static_cast<UINT>(towupper(argv[2][0])) : 'C';
  std::vector<HWND> windows;
  EnumWindows(collect, reinterpret_cast<LPARAM>(&windows));
  if (windows.empty()) return 1;
  if (!RegisterHotKey(nullptr, 1, MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, next_key)) return 1;
  if (!RegisterHotKey(nullptr, 2, MOD_ALT | MOD_SHIFT | MOD_NOREPEAT, end_key)) return 1;
  std::printf("ready windows=%zu\n", windows.size());
  std::fflush(stdout);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    if (msg.message != WM_HOTKEY) continue;
    if (msg.wParam == 2) break;
    // The window after the one in front, so that every press switches.
    std::size_t next = 0;
    const HWND front = GetForegroundWindow();
    for (std::size_t i = 0; i < windows.size(); ++i) {
      if (windows[i] == front) next = i + 1;
    }
    SetForegroundWindow(windows[next % windows.size()]);
  }
  return 0;
}
