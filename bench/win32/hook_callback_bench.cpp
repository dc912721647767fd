// Times the window-event hook callback's work for one known game window (a
// running Tarvo.exe test client, process path cache warm), per event kind,
// and a burst of 5000 reports handled back to back as the UI thread would.
// Reference in the same run: the process test with the path cache cold
// (a fresh client process each time is not practical, so the cold figure is
// the first look at the client).
// Needs TARVO_FAKE_CLIENT.   bench_hook_callback_bench [iterations]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "observers/hook_rules.hpp"
#include "observers/win32/hook_platform_win32.hpp"
#include "win32/support/clients.hpp"

namespace {
using Clock = std::chrono::steady_clock;

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

void report(const char* name, std::vector<double> s) {
  std::sort(s.begin(), s.end());
  const auto at = [&](double q) { return s[static_cast<std::size_t>(q * static_cast<double>(s.size() - 1))]; };
  std::printf("%-28s p50 %8.1f us  p99 %8.1f us  max %8.1f us  (n=%zu)\n", name, at(0.5), at(0.99), s.back(), s.size());
}
}  // namespace

int main(int argc, char** argv) {
  using namespace tarvo;
  const int iterations = argc > 1 ? std::atoi(argv[1]) : 2000;
  auto client = testing::FakeClient::start({.title = L"Kiwi - Warden - 3.1.2.5 - Release"});
  if (!client) {
    std::fprintf(stderr, "client: %s\n", client.error().c_str());
    return 1;
  }
  const auto hwnd = reinterpret_cast<hooks::Hwnd>((*client)->hwnd());
  auto os = make_win32_hook_os();

  const auto cold_start = Clock::now();
  os->is_tarvo_process((*client)->pid());
  const double cold = us(Clock::now() - cold_start);
  std::printf("process test, cache cold (first look): %.1f us\n", cold);

  hooks::HookGlobals globals;
  auto [sender, receiver] = rt::make_mpsc<ObserverEvent>(1u << 20);
  globals.offer_sender(sender);
  struct Kind {
    const char* name;
    std::uint32_t event;
  } kinds[] = {{"EVENT_SYSTEM_FOREGROUND", hooks::kEventSystemForeground},
               {"EVENT_OBJECT_CREATE", hooks::kEventObjectCreate},
               {"EVENT_OBJECT_NAMECHANGE", hooks::kEventObjectNameChange},
               {"EVENT_OBJECT_DESTROY", hooks::kEventObjectDestroy}};
  for (const auto& k : kinds) {
    std::vector<double> samples;
    for (int i = 0; i < iterations; ++i) {
      const auto start = Clock::now();
      hooks::handle_hook_report(globals, *os, hooks::HookReport{k.event, hwnd, 0, 0});
      samples.push_back(us(Clock::now() - start));
      while (receiver.try_recv()) {
      }
    }
    report(k.name, samples);
  }
  // Destroy reports by what they name. Any window of another program (here a
  // window of this process, which is no game) is the most frequent report on
  // Windows. For a known game client the windows the hooks saw decide: its
  // last one goes, a dialog leaves the main window. A client found at start
  // has its windows listed then, once, outside the timed call.
  HWND own = CreateWindowExW(0, L"STATIC", L"Other program", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, nullptr, nullptr);
  const DWORD client_thread = GetWindowThreadProcessId((*client)->hwnd(), nullptr);
  const std::vector<TabInstance> found{TabInstance{(*client)->pid(), "Kiwi", false, "Kiwi"}};
  const auto destroys = [&](const char* name, hooks::Hwnd target, bool found_at_start) {
    std::vector<double> samples;
    for (int i = 0; i < iterations; ++i) {
      {
        auto games = globals.games.lock();
        games->game_windows.erase((*client)->pid());
        games->game_threads.erase(client_thread);
        if (!found_at_start) {
          globals.game_windows[(*client)->pid()] = {hwnd};
          globals.game_threads[client_thread] = (*client)->pid();
        }
      }
      hooks::remember_game_windows(globals, *os, found);
      const auto start = Clock::now();
      hooks::handle_hook_report(globals, *os, hooks::HookReport{hooks::kEventObjectDestroy, target, 0, 0});
      samples.push_back(us(Clock::now() - start));
      while (receiver.try_recv()) {
      }
    }
    report(name, samples);
  };
  destroys("DESTROY, another program", reinterpret_cast<hooks::Hwnd>(own), false);
  destroys("DESTROY, a client's last", hwnd, false);
  const auto dialog = reinterpret_cast<hooks::Hwnd>((*client)->open_window(L"Opciones"));
  destroys("DESTROY, a client's dialog", dialog, false);
  destroys("DESTROY, dialog, found at start", dialog, true);
  DestroyWindow(own);

  // A burst: 5000 reports in a row (mixed kinds), as one pump of the UI thread.
  const auto burst_start = Clock::now();
  for (int i = 0; i < 5000; ++i) {
    hooks::handle_hook_report(globals, *os, hooks::HookReport{kinds[i % 4].event, hwnd, 0, 0});
  }
  std::printf("burst of 5000 reports: %.1f ms on the calling thread\n", us(Clock::now() - burst_start) / 1000.0);
  (*client)->stop();
  return 0;
}
