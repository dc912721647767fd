#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "support/log_capture.hpp"

#ifndef _WIN32
#include <pthread.h>
#endif

namespace tarvo::rt {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<Runtime> make_runtime() {
  auto r = Runtime::create();
  EXPECT_TRUE(r.has_value());
  return std::move(*r);
}

TEST(Runtime, DrivesAnOperationOnTheCallingThreadAndRethrows) {
  auto rt = make_runtime();
  EXPECT_EQ(rt->worker_count(), 2u);
  const auto caller = std::this_thread::get_id();
  auto worker = rt->block_on([]() -> Task<std::thread::id> { co_return std::this_thread::get_id(); }());
  EXPECT_NE(worker, caller);
  EXPECT_THROW(rt->block_on([]() -> Task<int> {
    throw std::runtime_error("boom");
    co_return 1;
  }()),
               std::runtime_error);
}

#ifndef _WIN32
TEST(Runtime, WorkersCarryTheirName) {
  auto rt = make_runtime();
  const std::string name = rt->block_on([]() -> Task<std::string> {
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    co_return std::string(buf);
  }());
  EXPECT_EQ(name, "tarvo-tabs-rt");
}
#endif

TEST(Runtime, BlockingWorkResultsAndFailuresReachTheAwaitingTask) {
  auto rt = make_runtime();
  Runtime* raw = rt.get();
  const int value = rt->block_on([raw]() -> Task<int> { co_return co_await raw->spawn_blocking([] { return 41 + 1; }); }());
  EXPECT_EQ(value, 42);
  const std::string error = rt->block_on([raw]() -> Task<std::string> {
    try {
      co_await raw->spawn_blocking([]() -> int { throw std::runtime_error("listing failed"); });
    } catch (const std::exception& e) {
      co_return std::string(e.what());
    }
    co_return std::string();
  }());
  EXPECT_EQ(error, "listing failed");
}

#ifdef __linux__
// Driving and blocking on operations starts no threads beside the runtime's
// own (a library's idle thread pool costs memory for the whole process). Run
// in a fresh process, where no earlier test can have started them already.
TEST(RuntimeDeathTest, WaitingForAnOperationStartsNoThreadsOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto threads = [] {
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) n += entry.is_directory();
    return n;
  };
  EXPECT_EXIT(
      {
        auto rt = make_runtime();
        const std::size_t with_runtime = threads();
        int sum = rt->block_on([]() -> Task<int> { co_return 1; }());
        sum += rt->drive([]() -> Task<int> { co_return 2; }());
        rt->drive([]() -> Task<void> { co_return; }());
        try {
          rt->drive([]() -> Task<void> {
            throw std::runtime_error("x");
            co_return;
          }());
        } catch (const std::runtime_error&) {
          sum += 4;
        }
        std::fprintf(stderr, "threads %zu -> %zu, sum %d\n", with_runtime, threads(), sum);
        std::exit(threads() == with_runtime && sum == 7 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
#endif

// The five ticks due after an overrun come without waiting. The period is
// long beside the scheduling delays of a loaded machine (a worker preempted
// for 50 ms was enough to fail a 50 ms period): the five due ticks must take
// less than one period, where waiting for them would take five.
TEST(Runtime, IntervalCatchesUpAfterAnOverrun) {
  constexpr auto kPeriod = 200ms;
  auto rt = make_runtime();
  const auto burst = rt->block_on([](std::chrono::milliseconds period) -> Task<std::chrono::steady_clock::duration> {
    Interval interval(co_await asio::this_coro::executor, period);
    co_await interval.tick();                         // the first tick comes at once
    std::this_thread::sleep_for(5 * period + 50ms);   // overrun: five ticks are now due
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 5; ++i) co_await interval.tick();
    co_return std::chrono::steady_clock::now() - start;
  }(kPeriod));
  EXPECT_LT(burst, kPeriod);  // without catching up these five would take 5 * kPeriod
}

TEST(Runtime, AbortAndShutdownStopWaitingTasks) {
  auto rt = make_runtime();
  std::atomic<int> finished{0};
  auto handle = rt->spawn([](std::atomic<int>& f) -> Task<void> {
    co_await sleep_for(std::chrono::hours(1));
    ++f;
  }(finished));
  handle.abort();
  rt->spawn([](std::atomic<int>& f) -> Task<void> {
    co_await sleep_for(std::chrono::hours(1));
    ++f;
  }(finished));
  std::this_thread::sleep_for(20ms);
  rt->shutdown();  // returns although a task still sleeps
  EXPECT_EQ(finished.load(), 0);
}

TEST(Channel, NonWaitingSendTellsFullFromClosed) {
  auto rt = make_runtime();
  Channel<int> ch(rt->executor(), 2);
  EXPECT_TRUE(ch.try_send(1));
  EXPECT_TRUE(ch.try_send(2));
  EXPECT_EQ(ch.try_send(3).error(), TrySendError::Full);
  EXPECT_EQ(ch.try_recv(), std::optional<int>(1));
  ch.close();
  EXPECT_EQ(ch.try_send(4).error(), TrySendError::Closed);

  Channel<int> unbounded(rt->executor(), Channel<int>::kUnbounded);
  for (int i = 0; i < 10000; ++i) ASSERT_TRUE(unbounded.try_send(i));
  const int last = rt->block_on([&]() -> Task<int> {
    int v = -1;
    for (int i = 0; i < 10000; ++i) v = *co_await unbounded.recv();
    co_return v;
  }());
  EXPECT_EQ(last, 9999);
  unbounded.close();
  EXPECT_EQ(rt->block_on(unbounded.recv()), std::nullopt);
}

}  // namespace
}  // namespace tarvo::rt

namespace tarvo::rt {
namespace {

// A closure that owns memory must survive until the blocking pool has run it
// (ASan reports a double free or a use after free otherwise).
TEST(RuntimeFaults, BlockingWorkKeepsAnOwningClosureAlive) {
  auto rt = make_runtime();
  Runtime* raw = rt.get();
  auto owned = std::make_shared<std::string>("window list");
  const std::string got = rt->block_on([raw, owned]() -> Task<std::string> {
    std::string total;
    for (int i = 0; i < 20; ++i) {
      auto text = std::make_shared<std::string>(*owned);
      // Named before the co_await, as callers must; the closure owns a string and a pointer.
      auto work = [text, copy = *owned]() { return *text + "/" + copy; };
      auto operation = raw->spawn_blocking(std::move(work));
      std::string part = co_await std::move(operation);
      total = std::move(part);
    }
    co_return total;
  }());
  EXPECT_EQ(got, "window list/window list");
  EXPECT_EQ(owned.use_count(), 1);
}

// Aborting a task while it keeps installing cancellation handlers (a zero
// timer wait per turn) must not race with it (ThreadSanitizer shows a race).
TEST(RuntimeFaults, AbortDoesNotRaceWithTheTask) {
  auto rt = make_runtime();
  std::atomic<int> ended{0};
  for (int round = 0; round < 50; ++round) {
    auto handle = rt->spawn([](std::atomic<int>& e) -> Task<void> {
      struct Count {
        std::atomic<int>& e;
        ~Count() { ++e; }
      } count{e};
      while (true) co_await sleep_for(std::chrono::milliseconds(0));
    }(ended));
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    handle.abort();
  }
  EXPECT_TRUE([&] {
    for (int i = 0; i < 500 && ended.load() < 50; ++i) std::this_thread::sleep_for(10ms);
    return ended.load() == 50;
  }());
}

TEST(RuntimeFaults, AFailedTaskIsLoggedButAnAbortIsNot) {
  testing::LogCapture logs("error");
  auto rt = make_runtime();
  rt->spawn([]() -> Task<void> {
    co_await sleep_for(std::chrono::milliseconds(1));
    throw std::runtime_error("listing exploded");
  }());
  auto aborted = rt->spawn([]() -> Task<void> { co_await sleep_for(std::chrono::hours(1)); }());
  std::this_thread::sleep_for(20ms);
  aborted.abort();
  ASSERT_TRUE([&] {
    for (int i = 0; i < 200 && logs.records().empty(); ++i) std::this_thread::sleep_for(5ms);
    return !logs.records().empty();
  }());
  std::this_thread::sleep_for(50ms);
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Error);
  EXPECT_EQ(records[0].target, "tarvo_rozu::runtime");
  EXPECT_EQ(testing::LogCapture::field(records[0], "error"), "listing exploded");
}

}  // namespace
}  // namespace tarvo::rt
