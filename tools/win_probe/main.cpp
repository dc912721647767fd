// win_probe.exe: a small console tool for scripts that drive the program under
// Wine or on Windows.
//   win_probe wait <class> <timeout-ms>   waits until a visible window of that class exists
//   win_probe rect <class>                prints "x y width height" of its window rectangle
//   win_probe close <class>               asks the window to close (WM_CLOSE)
//   win_probe click <x> <y>               moves the pointer there and clicks the left button
// Exit status 0 on success, 1 when the window is not there, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

HWND find(const wchar_t* cls) {
  HWND hwnd = FindWindowW(cls, nullptr);
  return (hwnd && IsWindowVisible(hwnd)) ? hwnd : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring verb = argv[1];
  if (verb == L"wait" && argc == 4) {
    const DWORD deadline = GetTickCount() + static_cast<DWORD>(_wtoi(argv[3]));
    while (!find(argv[2])) {
      if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return 1;
      Sleep(20);
    }
    return 0;
  }
  if (verb == L"rect" && argc == 3) {
    HWND hwnd = find(argv[2]);
    if (!hwnd) return 1;
    RECT r{};
    GetWindowRect(hwnd, &r);
    std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
    return 0;
  }
  if (verb == L"close" && argc == 3) {
    HWND hwnd = find(argv[2]);
    if (!hwnd) return 1;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
  }
  if (verb == L"click" && argc == 4) {
    SetCursorPos(_wtoi(argv[2]), _wtoi(argv[3]));
    Sleep(50);
    INPUT in[2]{};
    in[0].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].type = INPUT_MOUSE;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(1, &in[0], sizeof(INPUT));
    Sleep(50);
    SendInput(1, &in[1], sizeof(INPUT));
    return 0;
  }
  return 2;
}
