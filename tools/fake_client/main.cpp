// Tarvo.exe test double: a real Win32 program with visible top-level windows
// that a test drives over its standard input and watches on its standard output.
//
// Command line (the whole text after the program name):
//   <title>              the first window's title, taken verbatim (any characters;
//                        one pair of double quotes around all of it is dropped)
//   --empty-title        the first window has an empty title
//   --hex <units>        the title as UTF-16 code units in hex, 4 digits each
//                        (e.g. "--hex 004b0069d800" gives K, i and a lone surrogate)
//   --hidden <title>     like <title>, but the window starts hidden
//
// Output lines (UTF-8, one per event, flushed at once):
//   ready pid=<decimal> hwnd=<hex>       the first window exists and is shown
//   ok <verb> hwnd=<hex>                 a command was carried out on that window
//   fail <verb> hwnd=<hex> error=<code>  a command failed (e.g. the foreground change was refused)
//   error <text>                         a line could not be understood
//   activated hwnd=<hex> t=<us>          WM_ACTIVATE (active or click-active)
//   deactivated hwnd=<hex> t=<us>        WM_ACTIVATE (inactive)
//                                        (t: the performance counter in microseconds,
//                                        one clock for every process of the machine)
//   activateapp <0|1>                    WM_ACTIVATEAPP
//   keydown vk=<decimal>                 WM_KEYDOWN or WM_SYSKEYDOWN (a key this window received)
//   button <left|middle|x1|x2>           a mouse button pressed over this window
//   bye                                  the process is about to end
//
// Input lines (UTF-8), optionally prefixed by "@<n> " to address the n-th
// window (0 is the first one, the others in the order "open" made them):
//   title <text>      retitle (the rest of the line; may be empty) -> EVENT_OBJECT_NAMECHANGE
//   titlehex <units>  retitle with raw UTF-16 units as for --hex   -> EVENT_OBJECT_NAMECHANGE
//   hide / show       ShowWindow(SW_HIDE / SW_SHOW)
//   minimize / maximize  ShowWindow(SW_MINIMIZE / SW_MAXIMIZE)
//   placement         reports "ok placement hwnd=<hex> iconic=<0|1> zoomed=<0|1> foreground=<0|1>"
//   foreground        SetForegroundWindow                         -> EVENT_SYSTEM_FOREGROUND
//   flash             ask for attention: FlashWindowEx (the taskbar button, a few times),
//                     then the shell's notice as Windows posts it, "SHELLHOOK" with
//                     HSHELL_FLASH and the window to every top-level window (Wine 8
//                     never sends it itself); reports "ok flash hwnd=<hex> t=<us>",
//                     t read right before the notice is posted
//   close             DestroyWindow                               -> EVENT_OBJECT_DESTROY
//   open <text>       a further visible top-level window; its "ok open hwnd=" line names it
//                     (a dialog: "@1 close" closes it as Windows reports it)
//   noise / quiet     start / stop reporting EVENT_OBJECT_DESTROY for the first window,
//                     one report every 10 ms, as a busy desktop does (each round starts
//                     from the message loop, where the hooks' owners take them up)
//   storm <text>      start retitling the window as fast as it can, between its title
//                     now and <text>, each with EVENT_OBJECT_NAMECHANGE (rounds of 10
//                     from the message loop, every 10 ms)
//   calm              stop the storm; the window keeps its title from before it
//   hang <ms>         answer "ok hang", then stop taking messages for that long, as a
//                     client does while it loads; the commands sent meanwhile run after
//   quit              end the process (so does the end of the input)
//
// Every activation notifies EVENT_SYSTEM_FOREGROUND (OBJID_WINDOW, CHILDID_SELF),
// because Wine itself only emits EVENT_OBJECT_CREATE to window-event hooks.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr UINT kCommandMessage = WM_APP + 1;  // lParam: std::string* owned by the receiver
constexpr UINT_PTR kNoiseTimer = 1;
constexpr UINT_PTR kStormTimer = 2;
constexpr int kStormRound = 10;
constexpr wchar_t kWindowClass[] = L"TarvoFakeClientWindow";
constexpr wchar_t kInboxClass[] = L"TarvoFakeClientInbox";

std::mutex g_out_mutex;
HANDLE g_out = INVALID_HANDLE_VALUE;
std::vector<HWND> g_windows;  // window thread only

// The two titles a "storm" switches between (one storm at a time), window thread only.
struct Storm {
  std::wstring base;
  std::wstring other;
  bool flip = false;
};
Storm g_storm;

void emit(std::string_view line) {
  std::lock_guard lock(g_out_mutex);
  if (g_out == INVALID_HANDLE_VALUE || g_out == nullptr) return;
  std::string text(line);
  text.push_back('\n');
  DWORD written = 0;
  WriteFile(g_out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  FlushFileBuffers(g_out);
}

std::string hex_handle(HWND hwnd) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%llx", static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
  return buf;
}

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

bool parse_hex_units(std::wstring_view hex, std::wstring& out) {
  while (!hex.empty() && hex.back() == L' ') hex.remove_suffix(1);
  if (hex.size() % 4 != 0) return false;
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 4) {
    unsigned value = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const wchar_t c = hex[i + j];
      value <<= 4;
      if (c >= L'0' && c <= L'9') value |= static_cast<unsigned>(c - L'0');
      else if (c >= L'a' && c <= L'f') value |= static_cast<unsigned>(c - L'a' + 10);
      else if (c >= L'A' && c <= L'F') value |= static_cast<unsigned>(c - L'A' + 10);
      else return false;
    }
    out.push_back(static_cast<wchar_t>(value));
  }
  return true;
}

std::string counter_us() {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return std::to_string(static_cast<long long>(static_cast<double>(now.QuadPart) * 1e6 /
                                               static_cast<double>(frequency.QuadPart)));
}

void notify(DWORD event, HWND hwnd) { NotifyWinEvent(event, hwnd, OBJID_WINDOW, CHILDID_SELF); }

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_ACTIVATE:
      if (LOWORD(wp) == WA_INACTIVE) {
        emit("deactivated hwnd=" + hex_handle(hwnd) + " t=" + counter_us());
      } else {
        emit("activated hwnd=" + hex_handle(hwnd) + " t=" + counter_us());
        notify(EVENT_SYSTEM_FOREGROUND, hwnd);
      }
      break;
    case WM_ACTIVATEAPP:
      emit(wp ? "activateapp 1" : "activateapp 0");
      break;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      emit("keydown vk=" + std::to_string(wp));
      break;
    case WM_LBUTTONDOWN:
      emit("button left");
      break;
    case WM_MBUTTONDOWN:
      emit("button middle");
      break;
    case WM_XBUTTONDOWN:
      emit(HIWORD(wp) == XBUTTON1 ? "button x1" : "button x2");
      return TRUE;
    case WM_TIMER:
      if (wp == kNoiseTimer) {
        notify(EVENT_OBJECT_DESTROY, hwnd);
        return 0;
      }
      if (wp == kStormTimer) {
        for (int i = 0; i < kStormRound; ++i) {
          g_storm.flip = !g_storm.flip;
          SetWindowTextW(hwnd, (g_storm.flip ? g_storm.other : g_storm.base).c_str());
          notify(EVENT_OBJECT_NAMECHANGE, hwnd);
        }
        return 0;
      }
      break;
    case WM_CLOSE:
      // Closing from outside (e.g. the window manager) goes through "close".
      DestroyWindow(hwnd);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HWND open_window(const std::wstring& title, bool visible) {
  HWND hwnd = CreateWindowExW(0, kWindowClass, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                              200, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (hwnd == nullptr) return nullptr;
  g_windows.push_back(hwnd);
  if (visible) {
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
  }
  return hwnd;
}

void run_command(const std::string& line) {
  std::string_view rest(line);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);

  std::size_t index = 0;
  if (rest.starts_with('@')) {
    const auto space = rest.find(' ');
    index = std::strtoul(std::string(rest.substr(1, space - 1)).c_str(), nullptr, 10);
    rest = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  }
  const auto space = rest.find(' ');
  const std::string verb(rest.substr(0, space));
  const std::string_view arg = space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);

  if (verb == "quit") {
    PostQuitMessage(0);
    return;
  }
  if (verb == "open") {
    HWND hwnd = open_window(widen(arg), true);
    if (hwnd == nullptr) {
      emit("fail open hwnd=0 error=" + std::to_string(GetLastError()));
    } else {
      emit("ok open hwnd=" + hex_handle(hwnd));
    }
    return;
  }
  if (index >= g_windows.size()) {
    emit("error no window " + std::to_string(index));
    return;
  }
  HWND hwnd = g_windows[index];
  const std::string tail = " hwnd=" + hex_handle(hwnd);

  if (verb == "title" || verb == "titlehex") {
    std::wstring title;
    if (verb == "title") {
      title = widen(arg);
    } else if (!parse_hex_units(widen(arg), title)) {
      emit("error bad hex: " + std::string(arg));
      return;
    }
    SetWindowTextW(hwnd, title.c_str());
    notify(EVENT_OBJECT_NAMECHANGE, hwnd);
    emit("ok " + verb + tail);
  } else if (verb == "hide") {
    ShowWindow(hwnd, SW_HIDE);
    emit("ok hide" + tail);
  } else if (verb == "show") {
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    emit("ok show" + tail);
  } else if (verb == "minimize" || verb == "maximize") {
    ShowWindow(hwnd, verb == "minimize" ? SW_MINIMIZE : SW_MAXIMIZE);
    emit("ok " + verb + tail);
  } else if (verb == "placement") {
    emit("ok placement" + tail + " iconic=" + (IsIconic(hwnd) ? "1" : "0") + " zoomed=" + (IsZoomed(hwnd) ? "1" : "0") +
         " foreground=" + (GetForegroundWindow() == hwnd ? "1" : "0"));
  } else if (verb == "foreground") {
    const bool already = GetForegroundWindow() == hwnd;
    if (!SetForegroundWindow(hwnd)) {
      emit("fail foreground" + tail + " error=" + std::to_string(GetLastError()));
      return;
    }
    // A window that was in front already gets no WM_ACTIVATE; tell the hooks anyway.
    if (already) notify(EVENT_SYSTEM_FOREGROUND, hwnd);
    emit("ok foreground" + tail);
  } else if (verb == "flash") {
    FLASHWINFO flash{.cbSize = sizeof(FLASHWINFO), .hwnd = hwnd, .dwFlags = FLASHW_TRAY, .uCount = 3, .dwTimeout = 0};
    FlashWindowEx(&flash);
    static const UINT shell_hook = RegisterWindowMessageW(L"SHELLHOOK");
    const std::string t = counter_us();
    if (shell_hook == 0 ||
        !PostMessageW(HWND_BROADCAST, shell_hook, HSHELL_FLASH, reinterpret_cast<LPARAM>(hwnd))) {
      emit("fail flash" + tail + " error=" + std::to_string(GetLastError()));
      return;
    }
    emit("ok flash" + tail + " t=" + t);
  } else if (verb == "noise") {
    SetTimer(hwnd, kNoiseTimer, 10, nullptr);
    emit("ok noise" + tail);
  } else if (verb == "quiet") {
    KillTimer(hwnd, kNoiseTimer);
    emit("ok quiet" + tail);
  } else if (verb == "storm") {
    std::wstring now(static_cast<std::size_t>(GetWindowTextLengthW(hwnd)) + 1, L'\0');
    now.resize(static_cast<std::size_t>(GetWindowTextW(hwnd, now.data(), static_cast<int>(now.size()))));
    g_storm = Storm{std::move(now), widen(arg), false};
    SetTimer(hwnd, kStormTimer, 10, nullptr);
    emit("ok storm" + tail);
  } else if (verb == "calm") {
    KillTimer(hwnd, kStormTimer);
    SetWindowTextW(hwnd, g_storm.base.c_str());
    notify(EVENT_OBJECT_NAMECHANGE, hwnd);
    emit("ok calm" + tail);
  } else if (verb == "hang") {
    const unsigned long ms = std::strtoul(std::string(arg).c_str(), nullptr, 10);
    emit("ok hang" + tail);
    // The window thread itself sleeps: sent and posted messages alike wait.
    Sleep(static_cast<DWORD>(ms));
  } else if (verb == "close") {
    DestroyWindow(hwnd);
    notify(EVENT_OBJECT_DESTROY, hwnd);
    emit("ok close" + tail);
  } else {
    emit("error unknown command: " + std::string(rest));
  }
}

LRESULT CALLBACK inbox_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kCommandMessage) {
    std::unique_ptr<std::string> line(reinterpret_cast<std::string*>(lp));
    run_command(*line);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Reads lines from standard input and hands them to the window thread.
void read_input(HWND inbox) {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  std::string pending;
  char buf[4096];
  for (;;) {
    DWORD got = 0;
    if (in == nullptr || in == INVALID_HANDLE_VALUE || !ReadFile(in, buf, sizeof buf, &got, nullptr) || got == 0) break;
    pending.append(buf, got);
    for (auto nl = pending.find('\n'); nl != std::string::npos; nl = pending.find('\n')) {
      auto* line = new std::string(pending.substr(0, nl));
      pending.erase(0, nl + 1);
      if (!PostMessageW(inbox, kCommandMessage, 0, reinterpret_cast<LPARAM>(line))) delete line;
    }
  }
  if (!pending.empty()) {
    auto* line = new std::string(pending);
    if (!PostMessageW(inbox, kCommandMessage, 0, reinterpret_cast<LPARAM>(line))) delete line;
  }
  PostMessageW(inbox, kCommandMessage, 0, reinterpret_cast<LPARAM>(new std::string("quit")));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR cmdline, int) {
  g_out = GetStdHandle(STD_OUTPUT_HANDLE);

  std::wstring_view args(cmdline != nullptr ? cmdline : L"");
  std::wstring title;
  bool visible = true;
  if (args.starts_with(L"--hidden ") || args == L"--hidden") {
    visible = false;
    args.remove_prefix(std::min<std::size_t>(args.size(), 9));
  }
  if (args == L"--empty-title") {
    title.clear();
  } else if (args.starts_with(L"--hex ")) {
    if (!parse_hex_units(args.substr(6), title)) {
      emit("error bad hex title");
      return 2;
    }
  } else {
    // A title started from a shell arrives quoted as one argument: drop that pair.
    if (args.size() >= 2 && args.front() == L'"' && args.back() == L'"') args = args.substr(1, args.size() - 2);
    title.assign(args);
  }

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kWindowClass;
  RegisterClassExW(&wc);

  WNDCLASSEXW ic{};
  ic.cbSize = sizeof ic;
  ic.lpfnWndProc = inbox_proc;
  ic.hInstance = instance;
  ic.lpszClassName = kInboxClass;
  RegisterClassExW(&ic);
  // A message-only window: EnumWindows never reports it.
  HWND inbox = CreateWindowExW(0, kInboxClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);

  HWND main_window = open_window(title, visible);
  if (main_window == nullptr || inbox == nullptr) {
    emit("error could not create windows: " + std::to_string(GetLastError()));
    return 1;
  }
  emit("ready pid=" + std::to_string(GetCurrentProcessId()) + " hwnd=" + hex_handle(main_window));

  std::thread reader(read_input, inbox);
  reader.detach();  // blocked in ReadFile until the input ends; the process exit ends it

  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  emit("bye");
  ExitProcess(0);
}
