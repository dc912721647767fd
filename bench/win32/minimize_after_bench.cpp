// Times a switch with 8 Tarvo.exe test clients, from the call to
// focus_process_window to the chosen client's WM_ACTIVATE (the performance
// counter of both processes, one clock), in two modes that take turns:
//   plain:     nothing else
//   minimise:  minimize_after holds the seven other clients, which are then
//              minimised without activation after the chosen one is in front
// Before each switch every client is shown again (not minimised) and the
// second client is brought to the front, so both modes start from the same
// desktop; the switch is always to the first client. Prints the median and
// 90th percentile of both, the time the call itself takes, and the ratios of
// minimise to plain.
// Needs TARVO_FAKE_CLIENT (the test client's path).
//   bench_minimize_after_bench [switches per mode]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/runtime.hpp"
#include "system/window_system.hpp"
#include "win32/support/clients.hpp"

namespace {

using tarvo::testing::FakeClient;
using namespace std::chrono_literals;

constexpr int kClients = 8;

double counter_us() {
  LARGE_INTEGER now{}, frequency{};
  QueryPerformanceCounter(&now);
  QueryPerformanceFrequency(&frequency);
  return static_cast<double>(now.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
}

// The t= of an "activated hwnd=... t=<us>" line.
double activation_us(const std::string& line) {
  const auto at = line.rfind(" t=");
  return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + 3, nullptr);
}

struct Samples {
  std::vector<double> activation_us;
  std::vector<double> call_us;
};

double percentile(std::vector<double> values, int p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t rank = (values.size() * static_cast<std::size_t>(p) + 99) / 100;
  return values[std::max<std::size_t>(rank, 1) - 1];
}

// Whether the client's last activation report says it is inactive.
bool inactive(const FakeClient& client) {
  const auto lines = client.lines();
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    if (it->starts_with("deactivated ")) return true;
    if (it->starts_with("activated ")) return false;
  }
  return true;
}

// Every minimised client shown again (under Wine that can activate it), then
// the second client in front; true once none is minimised and the first one
// has reported that it is inactive.
bool prepare(std::vector<std::unique_ptr<FakeClient>>& clients) {
  for (const auto& client : clients) {
    if (IsIconic(client->hwnd()) && !client->command("show")) return false;
  }
  FakeClient& front = *clients[1];
  if (!front.command("foreground")) return false;
  if (!tarvo::testing::wait_until([&] { return GetForegroundWindow() == front.hwnd() && inactive(*clients[0]); }, 5s)) {
    return false;
  }
  Sleep(20);  // the clients settle (painting, deactivation) before the switch
  return std::none_of(clients.begin(), clients.end(), [](const auto& c) { return IsIconic(c->hwnd()) != FALSE; });
}

// One switch to the first client; false when it never reported its activation.
bool switch_once(tarvo::WindowSystem& system, std::vector<std::unique_ptr<FakeClient>>& clients, bool minimize,
                 Samples& out) {
  if (!prepare(clients)) return false;
  tarvo::FocusOptions options;
  if (minimize) {
    for (std::size_t i = 1; i < clients.size(); ++i) options.minimize_after.push_back(clients[i]->pid());
  }
  FakeClient& chosen = *clients[0];
  const std::size_t mark = chosen.mark();
  const double start = counter_us();
  system.focus_process_window(chosen.pid(), options);
  const double returned = counter_us();
  const auto line = chosen.wait_for("activated hwnd=", mark, 5s);
  if (!line) return false;
  out.activation_us.push_back(activation_us(*line) - start);
  out.call_us.push_back(returned - start);
  if (minimize) {
    // The next switch starts once the others have carried the minimising out.
    tarvo::testing::wait_until(
        [&] { return std::all_of(clients.begin() + 1, clients.end(), [](const auto& c) { return IsIconic(c->hwnd()) != FALSE; }); },
        5s);
  }
  return true;
}

void print(const char* mode, const Samples& s) {
  std::printf("%-9s n=%3zu  activation p50 %7.1f us  p90 %7.1f us   call p50 %7.1f us  p90 %7.1f us\n", mode,
              s.activation_us.size(), percentile(s.activation_us, 50), percentile(s.activation_us, 90),
              percentile(s.call_us, 50), percentile(s.call_us, 90));
}

}  // namespace

int main(int argc, char** argv) {
  const int switches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100;
  if (tarvo::testing::fake_client_path().empty()) {
    std::printf("skipped: TARVO_FAKE_CLIENT is not set\n");
    return 0;
  }
  std::vector<std::unique_ptr<FakeClient>> clients;
  for (int c = 0; c < kClients; ++c) {
    auto client = FakeClient::start({.title = L"Char" + std::to_wstring(c) + L" - Class - 3.1 - Release"});
    if (!client) {
      std::fprintf(stderr, "cannot start a client: %s\n", client.error().c_str());
      return 1;
    }
    clients.push_back(std::move(*client));
  }
  // As the program runs it: the minimising waits on the runtime's timer.
  auto runtime = std::move(tarvo::rt::Runtime::create().value());
  auto system = tarvo::make_win32_window_system(runtime->executor());

  Samples plain, minimise, warm_up;
  // Two switches of each mode to warm up; then the modes take turns in the
  // order plain-minimise, minimise-plain, so neither always goes first.
  for (int i = 0; i < 4; ++i) switch_once(*system, clients, i % 2 == 1, warm_up);
  int failed = 0;
  for (int i = 0; i < switches; ++i) {
    const bool minimise_first = i % 2 == 1;
    for (const bool minimize : {minimise_first, !minimise_first}) {
      if (!switch_once(*system, clients, minimize, minimize ? minimise : plain)) ++failed;
    }
  }

  std::printf("%d clients, a switch to one of them, %d of each mode (call -> the client's WM_ACTIVATE):\n", kClients,
              switches);
  print("plain", plain);
  print("minimise", minimise);
  const double p50 = percentile(minimise.activation_us, 50) / percentile(plain.activation_us, 50);
  const double p90 = percentile(minimise.activation_us, 90) / percentile(plain.activation_us, 90);
  std::printf("activation, minimise / plain: p50 %.2f x, p90 %.2f x\n", p50, p90);
  if (failed > 0) std::printf("%d switches without an activation were left out\n", failed);
  return failed > 0 ? 1 : 0;
}
