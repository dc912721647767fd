// The shared configuration (CONFIG) and the lock helpers with their failed-lock mark.
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "lib.hpp"
#include "support/config_state.hpp"
#include "support/log_capture.hpp"
#include "utils.hpp"

namespace tarvo {
namespace {

using log::Level;

// Leaves the lock marked: an exception escapes while a guard holds it.
template <class Take>
void fail_while_holding(Take take) {
  try {
    auto guard = take();
    throw std::runtime_error("worker failed");
  } catch (const std::runtime_error&) {
  }
}

TEST(FailedLockMark, SetOnlyByUnwindingThroughAnExclusiveGuard) {
  Mutex mutex;
  { auto guard = mutex.lock(); }
  EXPECT_FALSE(mutex.is_poisoned());

  // A guard taken and released inside a destructor that runs during unwinding
  // did not fail itself.
  struct LocksOnDestroy {
    Mutex& m;
    ~LocksOnDestroy() { auto guard = m.lock(); }
  };
  try {
    LocksOnDestroy probe{mutex};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());

  std::thread([&] { fail_while_holding([&] { return mutex.lock(); }); }).join();
  EXPECT_TRUE(mutex.is_poisoned());
  EXPECT_TRUE(mutex.lock().poisoned());

  SharedMutex shared;
  fail_while_holding([&] { return shared.read(); });
  EXPECT_FALSE(shared.is_poisoned());  // readers never mark
  fail_while_holding([&] { return shared.write(); });
  EXPECT_TRUE(shared.is_poisoned());
  EXPECT_TRUE(shared.read().poisoned());
}

TEST(LockOrLog, GivesTheLockOrNothingWithOneErrorPerCall) {
  testing::LogCapture logs;
  Mutex mutex;
  {
    auto held = lock_or_log(mutex);
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(held->poisoned());
  }
  fail_while_holding([&] { return mutex.lock(); });
  EXPECT_FALSE(lock_or_log(mutex).has_value());
  EXPECT_FALSE(lock_or_log(mutex).has_value());
  EXPECT_EQ(logs.count(Level::Error, "tarvo_rozu::utils", "Mutex lock poisoned: PoisonError { .. }"), 2u);
  // Nothing is kept held: another thread can still take the lock.
  std::thread([&] { auto g = mutex.lock(); }).join();
}

Config sample(std::uint32_t accounts) {
  Config c;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow}};
  c.rozu_order = {"Al", "Bob"};
  c.accounts = accounts;
  c.character_colors = {{"Al", 3}};
  c.x = 10;
  return c;
}

class SharedConfig : public ::testing::Test {
 protected:
  void TearDown() override { testing::reset_config(); }
};

TEST_F(SharedConfig, FirstUseOnTwoThreadsLoadsOnce) {
  std::atomic<int> loads{0};
  testing::reset_config([&] {
    ++loads;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return sample(4);
  });
  Config first, second;
  std::thread a([&] { first = read_config(); });
  std::thread b([&] { second = read_config(); });
  a.join();
  b.join();
  EXPECT_EQ(loads.load(), 1);
  EXPECT_EQ(first, sample(4));
  EXPECT_EQ(second, sample(4));
}

TEST_F(SharedConfig, CopiesAreIndependentOfLaterReplacements) {
  testing::reset_config([] { return sample(1); });
  Config before = read_config();
  before.rozu_order.push_back("changed only here");
  EXPECT_EQ(read_config(), sample(1));

  Config kept = read_config();
  EXPECT_EQ(replace_config(sample(2)), sample(1));
  EXPECT_EQ(kept, sample(1));
  EXPECT_EQ(read_config(), sample(2));
}

TEST_F(SharedConfig, MarkedLockIsLoggedAndStillUsed) {
  testing::reset_config([] { return sample(1); });
  replace_config(sample(5));
  std::thread([] { fail_while_holding([] { return testing::config_lock().write(); }); }).join();

  testing::LogCapture logs;
  EXPECT_EQ(read_config(), sample(5));
  EXPECT_EQ(read_config(), sample(5));
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu", "CONFIG read lock poisoned, recovering with inner value"), 2u);
  EXPECT_EQ(replace_config(sample(6)), sample(5));
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu", "CONFIG write lock poisoned, recovering with inner value"), 1u);
  EXPECT_EQ(read_config(), sample(6));
}

}  // namespace
}  // namespace tarvo
