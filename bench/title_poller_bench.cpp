// One pass of the title poller over a listing of 50 game windows: the title
// comparison and the reconciliation against the registry, in the steady state
// (every window known, nothing to report) and after a lost burst of reports
// (all 50 missing from the registry and added). The listing itself is the
// operating system's part, timed under Wine by bench_find_tab_instances_bench.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/registry.hpp"
#include "observers/title_poller.hpp"

namespace {

using namespace tarvo;

std::vector<TabInstance> listing(std::size_t n) {
  std::vector<TabInstance> out;
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = "Char" + std::to_string(i);
    out.push_back(TabInstance{static_cast<WindowId>(1000 + i), name + " - Warden - 3.1.2.5 - Release", false, name});
  }
  return out;
}

void BM_TitlePollPassSteady(benchmark::State& state) {
  const auto list = listing(50);
  WindowBus bus;
  for (const auto& t : list) (void)bus.report_detected_window(t);
  std::unordered_map<WindowId, std::string> seen;
  title_poll_pass(seen, list, bus);
  for (auto _ : state) {
    const auto known = bus.window_snapshot();
    title_poll_pass(seen, list, bus);
    benchmark::DoNotOptimize(reconcile_registry(known, list, bus));
  }
}
BENCHMARK(BM_TitlePollPassSteady)->Unit(benchmark::kMicrosecond);

void BM_TitlePollPassAddsAllMissing(benchmark::State& state) {
  const auto list = listing(50);
  std::unordered_map<WindowId, std::string> seen;
  for (auto _ : state) {
    state.PauseTiming();
    auto bus = std::make_unique<WindowBus>();
    auto receiver = bus->bus().subscribe();  // the interface's subscription: events are kept
    seen.clear();
    state.ResumeTiming();
    const auto known = bus->window_snapshot();
    title_poll_pass(seen, list, *bus);
    benchmark::DoNotOptimize(reconcile_registry(known, list, *bus));
    state.PauseTiming();
    bus.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TitlePollPassAddsAllMissing)->Unit(benchmark::kMicrosecond);

}  // namespace
