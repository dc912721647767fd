// Times the hotkey options with 20 bindings (the three hotkeys, twelve
// characters' keys, five group keys) and hotkeys_only_in_game on, with real
// RegisterHotKey on a message-only window of this thread and a real window of
// this process as the client to focus:
//   - a press, from the moment it reaches the hotkey thread's engine to the
//     return of SetForegroundWindow (a character's key, run on this thread as
//     the hotkey thread runs an action when the action queue is full);
//   - the registrations following a foreground report: all 20 registered, or
//     all 20 released, and the test of the window in front the report runs.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "hotkeys/hotkey_service.hpp"
#include "system/window_system.hpp"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

class WindowRegistrar final : public HotkeyRegistrar {
 public:
  explicit WindowRegistrar(HWND hwnd) : hwnd_(hwnd) {}
  std::expected<void, std::string> register_hotkey(const HotkeyRegistration& r) override {
    if (!RegisterHotKey(hwnd_, static_cast<int>(r.id), r.os_modifiers(), r.virtual_key)) {
      return std::unexpected(std::to_string(GetLastError()));
    }
    return {};
  }
  std::expected<void, std::string> unregister_hotkey(std::uint32_t id) override {
    if (!UnregisterHotKey(hwnd_, static_cast<int>(id))) return std::unexpected(std::to_string(GetLastError()));
    return {};
  }
  bool game_in_front() override { return in_front; }
  bool in_front = true;

 private:
  HWND hwnd_;
};

void print(const char* what, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double m : micros) sum += m;
  std::printf("%s: %zu runs\n  mean %.1f us, median %.1f us, p99 %.1f us, max %.1f us\n", what, micros.size(),
              sum / static_cast<double>(micros.size()), micros[micros.size() / 2], micros[micros.size() * 99 / 100],
              micros.back());
}

}  // namespace

int main() {
  const HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.lpfnWndProc = DefWindowProcW;
  wc.hInstance = instance;
  wc.lpszClassName = L"TarvoOptionsBench";
  RegisterClassExW(&wc);
  HWND keys = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
  HWND client = CreateWindowExW(0, wc.lpszClassName, L"Kiwi - Warden - 3.1.2.5 - Release", WS_OVERLAPPEDWINDOW, 0, 0,
                                200, 100, nullptr, nullptr, instance, nullptr);
  if (keys == nullptr || client == nullptr) return 1;
  ShowWindow(client, SW_SHOWNOACTIVATE);

  // The 20 bindings.
  HotkeyRegister bindings;
  bindings.only_in_game = true;
  bindings.hotkeys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                      {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                      {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  for (int f = 1; f <= 12; ++f) {
    const std::string name = f == 1 ? "Kiwi" : "Char" + std::to_string(f);
    bindings.options.push_back(
        OptionBinding{HotKey{"F" + std::to_string(f), {"ALT", "CTRL"}, HotkeyAction::NextWindow}, FocusCharacter{name}});
  }
  for (int k = 3; k <= 7; ++k) {
    bindings.options.push_back(OptionBinding{HotKey{std::to_string(k), {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                                             CycleStep{"G", {"Kiwi", "Char2"}, k % 2 == 0}});
  }

  asio::io_context io;
  auto bus = std::make_shared<WindowBus>();
  (void)bus->report_detected_window(
      TabInstance{GetCurrentProcessId(), "Kiwi - Warden - 3.1.2.5 - Release", false, std::string("Kiwi")});
  const ConfigStore config{Config{}};
  HotkeySystem system;
  *system.context.write() = HotkeyContext{io.get_executor(), make_win32_window_system(), bus, &config, nullptr};
  WindowRegistrar registrar(keys);
  HotkeyEngine engine(system, registrar);
  engine.apply(bindings);
  if (engine.registered().size() != 20) {
    std::fprintf(stderr, "registered %zu of 20 bindings\n", engine.registered().size());
    return 1;
  }

  // A press of Kiwi's key to the return of SetForegroundWindow.
  const std::uint32_t kiwi = registration_of(bindings.options[0].hotkey)->id;
  constexpr int kRuns = 500;
  std::vector<double> press;
  Clock::time_point pressed = Clock::now();
  for (int i = 0; i < kRuns + 20; ++i) {
    pressed += std::chrono::milliseconds(200);  // past the debounce
    const auto start = Clock::now();
    engine.on_press(kiwi, pressed);
    const auto stop = Clock::now();
    io.poll();  // the focus report
    io.restart();
    if (i >= 20) press.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  print("press to SetForegroundWindow, 20 bindings, hotkeys_only_in_game", press);

  // The registrations a foreground report switches, and its test of the window in front.
  std::vector<double> release, arm, test;
  for (int i = 0; i < kRuns + 20; ++i) {
    const auto t0 = Clock::now();
    engine.on_foreground(false);
    const auto t1 = Clock::now();
    engine.on_foreground(true);
    const auto t2 = Clock::now();
    DWORD pid = 0;
    GetWindowThreadProcessId(GetForegroundWindow(), &pid);
    const bool game = pid == GetCurrentProcessId() || is_game_process(pid);
    const auto t3 = Clock::now();
    (void)game;
    if (i < 20) continue;
    release.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    arm.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count());
    test.push_back(std::chrono::duration<double, std::micro>(t3 - t2).count());
  }
  print("foreground report: release 20 registrations", release);
  print("foreground report: register 20 bindings", arm);
  print("foreground report: the test of the window in front", test);

  engine.release_all();
  DestroyWindow(client);
  DestroyWindow(keys);
  return engine.registered().empty() ? 0 : 1;
}
