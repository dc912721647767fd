// Times the low-level mouse hook's callback body (mouse_hook_event) per
// event: a bound side button's press and release (decided, noted for the
// hotkey thread's loop, swallowed), an unbound side button's, a left click's,
// and a move. Reference in the same run: the clock reads alone. The noted
// presses are taken between rounds, as the loop does.
//   bench_mouse_hook_bench [iterations]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "hotkeys/mouse_hook_win32.hpp"
#include "models/hotkey.hpp"

namespace {
using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void report(const char* name, std::vector<double> s) {
  std::sort(s.begin(), s.end());
  const auto at = [&](double q) { return s[static_cast<std::size_t>(q * static_cast<double>(s.size() - 1))]; };
  std::printf("%-34s p50 %7.2f us  p99 %7.2f us  max %8.2f us  (n=%zu)\n", name, at(0.5), at(0.99), s.back(), s.size());
}


}  // namespace

int main(int argc, char** argv) {
  using namespace tarvo;
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 20000;
  MouseButtons buttons;
  PendingPresses presses;
  std::size_t taken = 0;
  const auto drain = [&] { presses.drain([&](const PendingPresses::Press&) { ++taken; }); };
  buttons.add(hotkey_id(0, kVkSideButton2));              // MOUSE5
  buttons.add(hotkey_id(ModControl, kVkSideButton1));     // CTRL+MOUSE4
  for (std::uint32_t f = 0; f < 40; ++f) buttons.add(hotkey_id(f % 8, kVkMiddleButton) + (f << 20));  // a fuller table

  struct Kind {
    const char* name;
    WPARAM down;
    WPARAM up;
    WORD x;
  } kinds[] = {{"bound side button (MOUSE5)", WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON2},
               {"unbound side button (MOUSE4)", WM_XBUTTONDOWN, WM_XBUTTONUP, XBUTTON1},
               {"left button", WM_LBUTTONDOWN, WM_LBUTTONUP, 0},
               {"move", WM_MOUSEMOVE, WM_MOUSEMOVE, 0}};
  std::vector<double> reference;
  volatile int sink = 0;
  for (int i = 0; i < iterations; ++i) {
    const auto t0 = Clock::now();
    sink = sink + 1;
    reference.push_back(us(Clock::now() - t0));
  }
  report("reference (clock reads alone)", reference);
  for (const Kind& k : kinds) {
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(iterations) * 2);
    MSLLHOOKSTRUCT info{};
    info.mouseData = static_cast<DWORD>(k.x) << 16;
    for (int i = 0; i < iterations; ++i) {
      for (WPARAM message : {k.down, k.up}) {
        const auto t0 = Clock::now();
        const bool swallowed = mouse_hook_event(buttons, presses, message, info);
        samples.push_back(us(Clock::now() - t0));
        sink = sink + (swallowed ? 1 : 0);
      }
      drain();
    }
    drain();
    report(k.name, samples);
  }
  std::printf("presses taken: %zu\n", taken);
  return 0;
}
