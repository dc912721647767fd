// Logging costs: a line whose level is filtered out, an admitted line handed to
// the file writer on the calling thread, and the writer thread's throughput.
// Every benchmark installs its own destination and removes it before it ends.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "alloc_counter.hpp"
#include "log/logging.hpp"

namespace {

using namespace tarvo;

// A destination that only counts what reaches it.
class CountingSink : public log::Sink {
 public:
  void write(log::Record&&) override { count.fetch_add(1, std::memory_order_relaxed); }
  std::atomic<std::uint64_t> count{0};
};

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  explicit ScratchDir(const char* tag) {
    static std::atomic<int> serial{0};
    path_ = std::filesystem::temp_directory_path() /
            ("tarvo-bench-" + std::string(tag) + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Installs a destination for the benchmark's lifetime.
class Installed {
 public:
  Installed(std::shared_ptr<log::Sink> sink, const char* filter) {
    log::install(std::move(sink), log::Filter::parse(filter), true);
  }
  ~Installed() { log::uninstall(); }
  Installed(const Installed&) = delete;
  Installed& operator=(const Installed&) = delete;
};

std::uint64_t count_lines(const std::filesystem::path& dir) {
  std::uint64_t lines = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::FILE* f = std::fopen(entry.path().c_str(), "rb");
    if (f == nullptr) continue;
    char buf[1 << 16];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
      for (std::size_t i = 0; i < n; ++i) lines += buf[i] == '\n';
    }
    std::fclose(f);
  }
  return lines;
}

// A debug line under the "info" filter: the level check alone.
void BM_LogFilteredOut(benchmark::State& state) {
  auto sink = std::make_shared<CountingSink>();
  Installed installed(sink, "info");
  const std::uint64_t before = bench::allocations_on_this_thread();
  for (auto _ : state) {
    TZ_DEBUG("tarvo_rozu::gui", "x {}", 1);
  }
  state.counters["allocs/iter"] = benchmark::Counter(
      static_cast<double>(bench::allocations_on_this_thread() - before), benchmark::Counter::kAvgIterations);
  if (sink->count.load() != 0) state.SkipWithError("a filtered line reached the destination");
}
BENCHMARK(BM_LogFilteredOut);

// An info line with a placeholder and two fields, up to the moment the writer
// has queued it. The writer thread runs meanwhile and writes the lines out.
void BM_LogAdmittedToWriter(benchmark::State& state) {
  ScratchDir dir("admitted");
  const bool json = state.range(0) != 0;
  auto writer = std::make_shared<log::FileWriter>(dir.path(), "bench.log", json, true, std::size_t{1} << 26);
  {
    Installed installed(writer, "info");
    const std::uint64_t before = bench::allocations_on_this_thread();
    for (auto _ : state) {
      TZ_INFO("tarvo_rozu::gui", "Tab clicked: {}", 42, log::kv("id", 7u), log::kv("error", "text"));
    }
    state.counters["allocs/iter"] = benchmark::Counter(
        static_cast<double>(bench::allocations_on_this_thread() - before), benchmark::Counter::kAvgIterations);
  }
  writer->end();
  state.counters["dropped"] = static_cast<double>(writer->dropped());
  if (writer->dropped() != 0) state.SkipWithError("lines were dropped");
}
BENCHMARK(BM_LogAdmittedToWriter)->ArgName("json")->Arg(0)->Arg(1);

// The writer thread alone: N queued lines, from resume() until end() returns.
void BM_LogWriterThroughput(benchmark::State& state) {
  const auto lines = static_cast<std::size_t>(state.range(0));
  const bool json = state.range(1) != 0;
  double seconds = 0;
  std::uint64_t written = 0;
  for (auto _ : state) {
    ScratchDir dir("writer");
    auto writer = std::make_shared<log::FileWriter>(dir.path(), "bench.log", json, true, lines, true);
    {
      Installed installed(writer, "info");
      for (std::size_t i = 0; i < lines; ++i) {
        TZ_INFO("tarvo_rozu::gui", "Tab clicked: {}", i, log::kv("id", 7u), log::kv("error", "text"));
      }
    }
    const auto start = std::chrono::steady_clock::now();
    writer->resume();
    writer->end();
    const auto stop = std::chrono::steady_clock::now();
    const double s = std::chrono::duration<double>(stop - start).count();
    state.SetIterationTime(s);
    seconds += s;
    const std::uint64_t on_disk = count_lines(dir.path());
    written += on_disk;
    if (on_disk != lines || writer->dropped() != 0) {
      state.SkipWithError("the writer did not write every line");
      break;
    }
  }
  state.counters["lines/s"] = seconds > 0 ? static_cast<double>(written) / seconds : 0;
}
BENCHMARK(BM_LogWriterThroughput)
    ->ArgNames({"lines", "json"})
    ->Args({200000, 0})
    ->Args({200000, 1})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
