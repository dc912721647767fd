// The window event bus and the registry on it: delivery to one subscriber
// (same thread, a spinning consumer thread, a task waiting on the runtime),
// publishing past 30 subscribers that do not read, a focus report with 8 known
// windows, and a snapshot of those windows.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "events/bus.hpp"
#include "events/registry.hpp"
#include "models/window_events.hpp"
#include "log/logging.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace tarvo;
using Bus = EventBus<WindowEvent>;

WindowEvent focus_event(WindowId id) { return WindowEvent{ev::FocusChanged{std::nullopt, id, 0}}; }

// Keeps the producer at most this many events ahead of a consumer on another
// thread, so nothing is lost to lag and the figure is of delivered events.
constexpr std::uint64_t kMaxAhead = 512;

// The program's usual filter with a destination that only counts lines, so the
// log statements on the measured paths take their filtered-out branch as they
// do in the program.
class NullSink : public log::Sink {
 public:
  void write(log::Record&&) override {}
};

class InfoLogging {
 public:
  InfoLogging() { log::install(std::make_shared<NullSink>(), log::Filter::parse("info"), true); }
  ~InfoLogging() { log::uninstall(); }
  InfoLogging(const InfoLogging&) = delete;
  InfoLogging& operator=(const InfoLogging&) = delete;
};

struct Delivery {
  std::atomic<std::uint64_t> received{0};
  std::atomic<std::uint64_t> lagged{0};
  std::atomic<bool> done{false};

  void count(const Received<WindowEvent>& r) {
    if (auto missed = r.lagged()) {
      lagged.fetch_add(*missed, std::memory_order_relaxed);
    } else if (r.is_event()) {
      received.fetch_add(1, std::memory_order_release);
    }
  }

  void wait_until_within(std::uint64_t published, std::uint64_t ahead) const {
    while (published - received.load(std::memory_order_acquire) - lagged.load(std::memory_order_relaxed) > ahead) {
      std::this_thread::yield();
    }
  }
};

void report_delivery(benchmark::State& state, const Delivery& d) {
  state.SetItemsProcessed(state.iterations());
  state.counters["lagged"] = static_cast<double>(d.lagged.load());
  if (d.lagged.load() != 0) state.SkipWithError("the consumer lagged");
}

// Publish and take it back on the same thread.
void BM_BusRoundTripSameThread(benchmark::State& state) {
  Bus bus("window_system", 1024, 30);
  auto rx = bus.subscribe();
  const WindowId id = 7;
  for (auto _ : state) {
    (void)bus.publish(focus_event(id));
    auto got = rx->try_recv();
    benchmark::DoNotOptimize(got);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusRoundTripSameThread);

// A consumer thread spinning on try_recv.
void BM_BusToSpinningThread(benchmark::State& state) {
  Delivery d;
  std::uint64_t published = 0;
  std::optional<Bus> bus;
  bus.emplace("window_system", 1024, 30);
  auto rx = bus->subscribe();
  std::thread consumer([&d, r = std::move(*rx)]() mutable {
    while (true) {
      auto got = r.try_recv();
      if (!got) {
        std::this_thread::yield();
        continue;
      }
      if (got->closed()) break;
      d.count(*got);
    }
  });
  const WindowId id = 7;
  for (auto _ : state) {
    (void)bus->publish(focus_event(id));
    if ((++published & 63u) == 0) d.wait_until_within(published, kMaxAhead);
  }
  d.wait_until_within(published, 0);
  bus.reset();  // closing the bus ends the consumer
  consumer.join();
  report_delivery(state, d);
}
BENCHMARK(BM_BusToSpinningThread)->UseRealTime();

// A task on the runtime waiting in recv(): every event that finds it waiting
// wakes it through its channel.
void BM_BusToRuntimeTask(benchmark::State& state) {
  auto runtime = rt::Runtime::create();
  if (!runtime) {
    state.SkipWithError(runtime.error().c_str());
    return;
  }
  Delivery d;
  std::uint64_t published = 0;
  {
    Bus bus("window_system", 1024, 30);
    auto rx = bus.subscribe();
    (*runtime)->spawn([](BusReceiver<WindowEvent> r, Delivery& out) -> rt::Task<void> {
      while (true) {
        auto got = co_await r.recv();
        if (got.closed()) break;
        out.count(got);
      }
      out.done.store(true, std::memory_order_release);
    }(std::move(*rx), d));
    const WindowId id = 7;
    for (auto _ : state) {
      (void)bus.publish(focus_event(id));
      if ((++published & 63u) == 0) d.wait_until_within(published, kMaxAhead);
    }
    d.wait_until_within(published, 0);
  }
  while (!d.done.load(std::memory_order_acquire)) std::this_thread::yield();
  report_delivery(state, d);
}

BENCHMARK(BM_BusToRuntimeTask)->UseRealTime();

// Publishing with the full 30 subscribers, none of them reading.
void BM_BusPublishTo30Lagging(benchmark::State& state) {
  InfoLogging logging;
  Bus bus("window_system", 1024, 30);
  std::vector<BusReceiver<WindowEvent>> receivers;
  for (int i = 0; i < 30; ++i) receivers.push_back(std::move(*bus.subscribe()));
  const WindowId id = 7;
  for (auto _ : state) {
    auto published = bus.publish(focus_event(id));
    benchmark::DoNotOptimize(published);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BusPublishTo30Lagging);

const char* const kNames[] = {"Aldebaran", "Bellatrix", "Capella", "Deneb",
                              "Electra",   "Fomalhaut", "Gienah",  "Hadar"};

void add_eight_windows(WindowBus& windows) {
  WindowId id = 1000;
  for (const char* name : kNames) {
    const std::string title = std::string(name) + " - Warden - 3.1.2.5 - Release";
    (void)windows.report_detected_window(TabInstance{id, title, false, std::string(name)});
    id += 4;
  }
}

// A focus report between two known windows of eight. Drained on the same
// thread (drain:0) or by a task waiting on the runtime (drain:1).
void BM_WindowBusFocusReport(benchmark::State& state) {
  InfoLogging logging;
  const bool on_runtime = state.range(0) != 0;
  std::unique_ptr<rt::Runtime> runtime;
  if (on_runtime) {
    auto created = rt::Runtime::create();
    if (!created) {
      state.SkipWithError(created.error().c_str());
      return;
    }
    runtime = std::move(*created);
  }
  Delivery d;
  std::uint64_t published = 0;
  {
    WindowBus windows;
    add_eight_windows(windows);
    auto rx = windows.bus().subscribe();
    std::optional<BusReceiver<WindowEvent>> local;
    if (on_runtime) {
      runtime->spawn([](BusReceiver<WindowEvent> r, Delivery& out) -> rt::Task<void> {
        while (true) {
          auto got = co_await r.recv();
          if (got.closed()) break;
          out.count(got);
        }
        out.done.store(true, std::memory_order_release);
      }(std::move(*rx), d));
    } else {
      local.emplace(std::move(*rx));
    }
    WindowId from = 1000;
    WindowId to = 1004;
    for (auto _ : state) {
      (void)windows.report_focus_change(from, to);
      std::swap(from, to);
      ++published;
      if (local) {
        if (auto got = local->try_recv()) d.count(*got);
      } else if ((published & 63u) == 0) {
        d.wait_until_within(published, kMaxAhead);
      }
    }
    if (on_runtime) d.wait_until_within(published, 0);
  }
  if (on_runtime) {
    while (!d.done.load(std::memory_order_acquire)) std::this_thread::yield();
  }
  report_delivery(state, d);
}
BENCHMARK(BM_WindowBusFocusReport)->ArgName("drain")->Arg(0)->Arg(1)->UseRealTime();

void BM_WindowSnapshot(benchmark::State& state) {
  WindowBus windows;
  add_eight_windows(windows);
  for (auto _ : state) {
    auto snapshot = windows.window_snapshot();
    benchmark::DoNotOptimize(snapshot);
  }
  state.counters["windows"] = static_cast<double>(windows.window_snapshot().size());
}
BENCHMARK(BM_WindowSnapshot);

}  // namespace
