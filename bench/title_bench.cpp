// Title recognition: is_tarvo_title on a game title and on another program's
// title, with the heap allocations made per call counted (it must make none),
// and extract_char_name for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string_view>

#include "alloc_counter.hpp"
#include "models/title.hpp"

namespace {

constexpr std::string_view kGameTitle = "Kiwi - Warden - 3.1.2.5 - Release";
constexpr std::string_view kOtherTitle = "notes.txt - Text Editor";

// Heap allocations per call, counted over a run of calls outside the timed loop
// (so the count costs the timed loop nothing).
template <class F>
double allocations_per_call(F&& call) {
  constexpr int kCalls = 10000;
  const std::uint64_t before = tarvo::bench::allocations_on_this_thread();
  for (int i = 0; i < kCalls; ++i) call();
  return static_cast<double>(tarvo::bench::allocations_on_this_thread() - before) / kCalls;
}

void BM_IsTarvoTitle(benchmark::State& state, std::string_view title) {
  bool last = false;
  const double allocs = allocations_per_call([&] {
    std::string_view t = title;
    benchmark::DoNotOptimize(t);
    last = tarvo::is_tarvo_title(t);
    benchmark::DoNotOptimize(last);
  });
  for (auto _ : state) {
    std::string_view t = title;
    benchmark::DoNotOptimize(t);
    last = tarvo::is_tarvo_title(t);
    benchmark::DoNotOptimize(last);
  }
  state.counters["allocs/iter"] = allocs;
  state.counters["game"] = last ? 1 : 0;
  if (allocs != 0) state.SkipWithError("is_tarvo_title allocated");
}
BENCHMARK_CAPTURE(BM_IsTarvoTitle, game, kGameTitle);
BENCHMARK_CAPTURE(BM_IsTarvoTitle, other, kOtherTitle);

void BM_ExtractCharName(benchmark::State& state, std::string_view title) {
  const double allocs = allocations_per_call([&] {
    std::string_view t = title;
    benchmark::DoNotOptimize(t);
    auto name = tarvo::extract_char_name(t);
    benchmark::DoNotOptimize(name);
  });
  for (auto _ : state) {
    std::string_view t = title;
    benchmark::DoNotOptimize(t);
    auto name = tarvo::extract_char_name(t);
    benchmark::DoNotOptimize(name);
  }
  state.counters["allocs/iter"] = allocs;
}
BENCHMARK_CAPTURE(BM_ExtractCharName, game, kGameTitle);
BENCHMARK_CAPTURE(BM_ExtractCharName, other, kOtherTitle);

}  // namespace
