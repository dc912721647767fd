// win_probe.exe: a small console tool for scripts that drive the program under
// Wine or on Windows.
//   win_probe wait <class> <timeout-ms>   waits until a visible window of that class exists
//   win_probe rect <class>                prints "x y width height" of its window rectangle
//   win_probe close <class>               asks the window to close (WM_CLOSE)
//   win_probe moving <class>              exit status 0 while the window's thread runs the
//                                         system's move or size loop (a drag), 1 otherwise
//   win_probe click <x> <y>               moves the pointer there and clicks the left button
//   win_probe keys <combo> [repeats]      types a combination such as alt+shift+1 with
//                                         SendInput; `repeats` extra key-downs of the main
//                                         key imitate holding it (auto-repeat)
//                                         prints "sent t=<us>" (performance counter in
//                                         microseconds) when the main key went down, and
//                                         `click` when the button was released (the
//                                         probe ends 50 ms later)
//   win_probe hold <combo> [ms]           holds the combination as a hotkey of its own
//                                         (RegisterHotKey) for that long, or until it is
//                                         ended; prints "held", or exits 1 when the system
//                                         refused the combination (another program has it)
//   win_probe churn <per-second> [seconds] another program busy with windows, as a desktop
//                                         is: creates and destroys hidden top-level windows
//                                         at that rate, each destruction reported as Windows
//                                         does (EVENT_OBJECT_DESTROY), for that long or until
//                                         ended; prints "churning" once the first round has
//                                         run and "churned destroyed=<n>" at the end
//   win_probe fronts [seconds]            reports each change of the window in front as
//                                         Windows does (EVENT_SYSTEM_FOREGROUND), for the
//                                         windows that do not report their own (every one
//                                         but the test client's: the bar, its panel, other
//                                         programs); looks every 10 ms; prints "following"
//   win_probe tray                        keeps an icon of its own in the notification area
//                                         until ended, as a desktop's other programs do;
//                                         prints "tray" once it is there
//   win_probe serve                       answers `rect` and `wait` asked on its standard
//                                         input, one a line ("rect <class>", "wait <class>
//                                         <timeout-ms>"), each with one line: the rectangle,
//                                         "ok", "none" when the window is not there, or "bad"
//                                         for a line it does not know; until its input ends.
//                                         (A script that asks hundreds of times saves a
//                                         process start each time.)
// Exit status 0 on success, 1 when the window is not there, 2 on bad arguments.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include <cwchar>
#include <cwctype>

namespace {

HWND find(const wchar_t* cls) {
  HWND hwnd = FindWindowW(cls, nullptr);
  return (hwnd && IsWindowVisible(hwnd)) ? hwnd : nullptr;
}

// "alt+shift+1" -> modifier virtual keys, main virtual key, MOD_* bits.
struct Combo {
  std::vector<WORD> modifiers;
  UINT mod_bits = 0;
  WORD key = 0;
};

bool parse_combo(std::wstring text, Combo& combo) {
  for (auto& c : text) c = static_cast<wchar_t>(towupper(c));
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t plus = text.find(L'+', start);
    const std::wstring part = text.substr(start, plus == std::wstring::npos ? std::wstring::npos : plus - start);
    if (part == L"ALT") {
      combo.modifiers.push_back(VK_MENU);
      combo.mod_bits |= MOD_ALT;
    } else if (part == L"SHIFT") {
      combo.modifiers.push_back(VK_SHIFT);
      combo.mod_bits |= MOD_SHIFT;
    } else if (part == L"CTRL") {
      combo.modifiers.push_back(VK_CONTROL);
      combo.mod_bits |= MOD_CONTROL;
    } else if (part.size() == 1 && ((part[0] >= L'0' && part[0] <= L'9') || (part[0] >= L'A' && part[0] <= L'Z'))) {
      combo.key = static_cast<WORD>(part[0]);
    } else if (part.size() >= 2 && part[0] == L'F') {
      combo.key = static_cast<WORD>(VK_F1 + _wtoi(part.c_str() + 1) - 1);
    } else {
      return false;
    }
    if (plus == std::wstring::npos) break;
    start = plus + 1;
  }
  return combo.key != 0;
}

void send_key(WORD vk, bool up) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  SendInput(1, &in, sizeof(INPUT));
}

void print_sent() {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  std::printf("sent t=%lld\n",
              static_cast<long long>(static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart)));
  std::fflush(stdout);
}

// Wine sends a report made before it knows of the hooks to nobody, and goes on
// skipping while the sender stays in a loop of its own: reports go out in
// rounds, each started by a timer from the message loop.
constexpr UINT kRoundMs = 50;

// A window class of this program whose windows do nothing of their own.
bool register_plain_class(const wchar_t* name) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = name;
  return RegisterClassExW(&wc) != 0;
}

int message_loop_until(DWORD deadline, bool forever) {
  MSG msg;
  while (forever || static_cast<LONG>(GetTickCount() - deadline) < 0) {
    const DWORD left = forever ? INFINITE : static_cast<DWORD>(deadline - GetTickCount());
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min<DWORD>(left, kRoundMs * 2), QS_ALLINPUT) == WAIT_FAILED)
      return 1;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }
  return 0;
}

// churn: each round destroys the windows of the round before and creates the
// next ones, so that each lives for one round and the rate holds on average.
struct Churn {
  double per_second = 0;
  DWORD started = 0;
  unsigned long long destroyed = 0;
  std::vector<HWND> alive;
  bool announced = false;
};
Churn g_churn;

void CALLBACK churn_round(HWND, UINT, UINT_PTR, DWORD) {
  for (HWND hwnd : g_churn.alive) {
    DestroyWindow(hwnd);
    NotifyWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, CHILDID_SELF);
    ++g_churn.destroyed;
  }
  g_churn.alive.clear();
  const double due = g_churn.per_second * static_cast<double>(GetTickCount() - g_churn.started) / 1000.0;
  while (static_cast<double>(g_churn.destroyed + g_churn.alive.size()) < due) {
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, L"TarvoProbeChurn", L"Churn", WS_POPUP, 0, 0, 10,
                                10, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (hwnd == nullptr) break;
    g_churn.alive.push_back(hwnd);
  }
  if (!g_churn.announced) {
    g_churn.announced = true;
    std::printf("churning\n");
    std::fflush(stdout);
  }
}

// fronts: the window in front when last looked at.
HWND g_front = nullptr;

void CALLBACK look_at_front(HWND, UINT, UINT_PTR, DWORD) {
  HWND now = GetForegroundWindow();
  if (now == g_front) return;
  g_front = now;
  if (now == nullptr) return;
  wchar_t cls[64] = L"";
  GetClassNameW(now, cls, 64);
  // The test client reports its own activations (tools/fake_client).
  if (std::wcscmp(cls, L"TarvoFakeClientWindow") == 0) return;
  NotifyWinEvent(EVENT_SYSTEM_FOREGROUND, now, OBJID_WINDOW, CHILDID_SELF);
}

bool wait_for_window(const wchar_t* cls, DWORD timeout_ms) {
  const DWORD deadline = GetTickCount() + timeout_ms;
  while (!find(cls)) {
    if (static_cast<LONG>(GetTickCount() - deadline) >= 0) return false;
    Sleep(20);
  }
  return true;
}

bool print_rect(const wchar_t* cls) {
  HWND hwnd = find(cls);
  RECT r{};
  if (!hwnd || !GetWindowRect(hwnd, &r)) return false;
  std::printf("%ld %ld %ld %ld\n", r.left, r.top, r.right - r.left, r.bottom - r.top);
  return true;
}

// serve: one answer a line, flushed at once, until the input ends.
int serve() {
  char line[512];
  while (std::fgets(line, sizeof line, stdin)) {
    std::vector<std::wstring> words;
    std::wstring word;
    for (const char* c = line;; ++c) {
      if (*c == '\0' || *c == ' ' || *c == '\t' || *c == '\r' || *c == '\n') {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
        if (*c == '\0') break;
      } else {
        word.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
      }
    }
    if (words.size() == 2 && words[0] == L"rect") {
      if (!print_rect(words[1].c_str())) std::printf("none\n");
    } else if (words.size() == 3 && words[0] == L"wait") {
      std::printf(wait_for_window(words[1].c_str(), static_cast<DWORD>(_wtoi(words[2].c_str()))) ? "ok\n" : "none\n");
    } else {
      std::printf("bad\n");
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring verb = argv[1];
  if (verb == L"wait" && argc == 4) return wait_for_window(argv[2], static_cast<DWORD>(_wtoi(argv[3]))) ? 0 : 1;
  if (verb == L"rect" && argc == 3) return print_rect(argv[2]) ? 0 : 1;
  if (verb == L"serve" && argc == 2) return serve();
  if (verb == L"close" && argc == 3) {
    HWND hwnd = find(argv[2]);
    if (!hwnd) return 1;
    PostMessageW(hwnd, WM_CLOSE, 0, 0);
    return 0;
  }
  if (verb == L"moving" && argc == 3) {
    HWND hwnd = find(argv[2]);
    if (!hwnd) return 1;
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(hwnd, nullptr), &info)) return 1;
    return (info.flags & GUI_INMOVESIZE) ? 0 : 1;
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
    print_sent();
    // The probe ends later, as after a key press: its own exit is not part of
    // what a measured switch competes with.
    Sleep(50);
    return 0;
  }
  if (verb == L"keys" && (argc == 3 || argc == 4)) {
    Combo combo;
    if (!parse_combo(argv[2], combo)) return 2;
    const int repeats = argc == 4 ? _wtoi(argv[3]) : 0;
    for (WORD m : combo.modifiers) send_key(m, false);
    send_key(combo.key, false);
    print_sent();
    for (int i = 0; i < repeats; ++i) {
      Sleep(30);
      send_key(combo.key, false);
    }
    Sleep(10);
    send_key(combo.key, true);
    for (auto it = combo.modifiers.rbegin(); it != combo.modifiers.rend(); ++it) send_key(*it, true);
    return 0;
  }
  if (verb == L"hold" && (argc == 3 || argc == 4)) {
    Combo combo;
    if (!parse_combo(argv[2], combo)) return 2;
    if (!RegisterHotKey(nullptr, 1, combo.mod_bits | MOD_NOREPEAT, combo.key)) return 1;
    std::printf("held\n");
    std::fflush(stdout);
    Sleep(argc == 4 ? static_cast<DWORD>(_wtoi(argv[3])) : INFINITE);
    UnregisterHotKey(nullptr, 1);
    return 0;
  }
  if (verb == L"churn" && (argc == 3 || argc == 4)) {
    g_churn.per_second = _wtof(argv[2]);
    const double seconds = argc == 4 ? _wtof(argv[3]) : 0;
    if (g_churn.per_second <= 0 || seconds < 0) return 2;
    if (!register_plain_class(L"TarvoProbeChurn")) return 1;
    g_churn.started = GetTickCount();
    if (!SetTimer(nullptr, 0, kRoundMs, churn_round)) return 1;
    const int status = message_loop_until(g_churn.started + static_cast<DWORD>(seconds * 1000), seconds == 0);
    std::printf("churned destroyed=%llu\n", g_churn.destroyed);
    return status;
  }
  if (verb == L"fronts" && (argc == 2 || argc == 3)) {
    const double seconds = argc == 3 ? _wtof(argv[2]) : 0;
    if (seconds < 0) return 2;
    g_front = GetForegroundWindow();
    if (!SetTimer(nullptr, 0, 10, look_at_front)) return 1;
    std::printf("following\n");
    std::fflush(stdout);
    return message_loop_until(GetTickCount() + static_cast<DWORD>(seconds * 1000), seconds == 0);
  }
  if (verb == L"tray" && argc == 2) {
    if (!register_plain_class(L"TarvoProbeTray")) return 1;
    // A top-level window that is never shown: the icon's messages go to it.
    HWND hwnd = CreateWindowExW(0, L"TarvoProbeTray", L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) return 1;
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = 1;
    data.uFlags = NIF_ICON | NIF_TIP;
    data.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    std::wcscpy(data.szTip, L"win_probe");
    if (!Shell_NotifyIconW(NIM_ADD, &data)) return 1;
    std::printf("tray\n");
    std::fflush(stdout);
    const int status = message_loop_until(0, true);
    Shell_NotifyIconW(NIM_DELETE, &data);
    return status;
  }
  return 2;
}
