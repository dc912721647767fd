// Times find_tab_instances with 50 visible titled windows on the desktop, in
// two shapes:
//   game:     5 Tarvo.exe test clients with 10 windows each (every window is
//             listed and gets its foreground check)
//   non-game: 50 windows of this program (each is enumerated, its process
//             opened and its path read, then left out)
// Needs TARVO_FAKE_CLIENT (the test client's path) for the first shape.
//   bench_find_tab_instances_bench [iterations]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "system/window_system.hpp"
#include "win32/support/clients.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Stats {
  double mean_us = 0;
  double median_us = 0;
  double min_us = 0;
  std::size_t listed = 0;
};

Stats measure(tarvo::WindowSystem& system, int iterations) {
  for (int i = 0; i < 5; ++i) system.find_tab_instances();  // warm-up
  std::vector<double> samples;
  samples.reserve(static_cast<std::size_t>(iterations));
  std::size_t listed = 0;
  for (int i = 0; i < iterations; ++i) {
    const auto start = Clock::now();
    const auto found = system.find_tab_instances();
    const auto stop = Clock::now();
    listed = found.size();
    samples.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  std::sort(samples.begin(), samples.end());
  double sum = 0;
  for (double s : samples) sum += s;
  return {sum / static_cast<double>(samples.size()), samples[samples.size() / 2], samples.front(), listed};
}

void print(const char* shape, const Stats& s, int iterations) {
  std::printf("%-9s 50 windows, %d runs: mean %.1f us, median %.1f us, min %.1f us, listed %zu\n", shape, iterations,
              s.mean_us, s.median_us, s.min_us, s.listed);
  std::fflush(stdout);
}

// The same walk without the process queries: what EnumWindows, the visibility
// test and the title read cost on their own.
double enumeration_only_us(int iterations) {
  const auto start = Clock::now();
  for (int i = 0; i < iterations; ++i) {
    EnumWindows(
        [](HWND hwnd, LPARAM) -> BOOL {
          if (!IsWindowVisible(hwnd)) return TRUE;
          wchar_t title[512] = {};
          if (GetWindowTextW(hwnd, title, 512) == 0) return TRUE;
          DWORD pid = 0;
          GetWindowThreadProcessId(hwnd, &pid);
          return TRUE;
        },
        0);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / iterations;
}

LRESULT CALLBACK plain_window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
  auto system = tarvo::make_win32_window_system();

  // Shape 1: game windows.
  if (tarvo::testing::fake_client_path().empty()) {
    std::printf("game      skipped: TARVO_FAKE_CLIENT is not set\n");
  } else {
    std::vector<std::unique_ptr<tarvo::testing::FakeClient>> clients;
    for (int c = 0; c < 5; ++c) {
      auto client = tarvo::testing::FakeClient::start({.title = L"Char" + std::to_wstring(c) + L" - Class - 3.1 - Release"});
      if (!client) {
        std::fprintf(stderr, "cannot start a client: %s\n", client.error().c_str());
        return 1;
      }
      for (int w = 1; w < 10; ++w) {
        if ((*client)->open_window(L"Char" + std::to_wstring(c) + L" extra " + std::to_wstring(w)) == nullptr) {
          std::fprintf(stderr, "cannot open a window\n");
          return 1;
        }
      }
      clients.push_back(std::move(*client));
    }
    print("game", measure(*system, iterations), iterations);
    std::printf("          enumeration and titles only: mean %.1f us\n", enumeration_only_us(iterations));
  }

  // Shape 2: windows of a process that is not the game.
  WNDCLASSW wc{};
  wc.lpfnWndProc = plain_window_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"TarvoBenchWindow";
  RegisterClassW(&wc);
  std::vector<HWND> windows;
  for (int i = 0; i < 50; ++i) {
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, (L"Bench window " + std::to_wstring(i)).c_str(),
                                WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance, nullptr);
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    windows.push_back(hwnd);
  }
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  print("non-game", measure(*system, iterations), iterations);
  std::printf("          enumeration and titles only: mean %.1f us\n", enumeration_only_us(iterations));

  for (HWND hwnd : windows) DestroyWindow(hwnd);
  return 0;
}
