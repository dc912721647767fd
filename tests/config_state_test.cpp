// The shared configuration (CONFIG) and the lock helpers with their failed-lock mark.
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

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
    // The guard needs a name to live until the throw. Its destructor then runs during unwinding,
    // which is what sets the mark, and the catch outside lets the calling thread carry on.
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
    // Runs while "elsewhere" is unwinding, so an exception is already in flight both when this
    // guard is taken and when it is released. A guard that looked only at the moment of release
    // would mark the mutex wrongly; what counts is an exception that started while it was held.
    ~LocksOnDestroy() { auto guard = m.lock(); }
  };
  try {
    LocksOnDestroy probe{mutex};
    throw std::runtime_error("elsewhere");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(mutex.is_poisoned());

  // Fails on another thread to show that the mark stays with the mutex after that thread has
  // ended, and that a later lock() still succeeds and reports it through the guard.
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
  // The capture has been running since the start of the test, so a count of 2 also shows that the
  // successful call on the unmarked mutex logged no such error.
  EXPECT_EQ(logs.count(Level::Error, "tarvo_rozu::utils", "Mutex lock poisoned: PoisonError { .. }"), 2u);
  // Nothing is kept held: another thread can still take the lock.
  std::thread([&] { auto g = mutex.lock(); }).join();
}

// Samples differ only in accounts, so comparing with sample(n) tells which configuration is in
// place while the other fields show that it came through whole.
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
  // The configuration is shared by the whole process, so each test puts it back; otherwise its
  // values and lock mark could reach the next test.
  void TearDown() override { testing::reset_config(); }
};

TEST_F(SharedConfig, FirstUseOnTwoThreadsLoadsOnce) {
  std::atomic<int> loads{0};
  testing::reset_config([&] {
    ++loads;
    // Keeps the first load running long enough for the other thread to arrive in the middle of it.
    // Without the pause one read could finish before the other began, and the overlap would go
    // untested.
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
  // replace_config hands back the configuration it displaced. The copy taken just before must
  // still equal sample(1) afterwards, which a reference into the shared object would not.
  EXPECT_EQ(replace_config(sample(2)), sample(1));
  EXPECT_EQ(kept, sample(1));
  EXPECT_EQ(read_config(), sample(2));
}

TEST_F(SharedConfig, MarkedLockIsLoggedAndStillUsed) {
  testing::reset_config([] { return sample(1); });
  // Stores a value other than the loader's sample(1) before the lock is marked, so reading
  // sample(5) back proves that the held value is used and not loaded afresh.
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

TEST_F(SharedConfig, AnUpdateChangesTheConfigurationOnlyOnceSaved) {
  struct Case {
    const char* name;
    // What the edit and save callbacks will return in this case. For a refused edit the saved
    // result goes unused, because the save is not reached.
    std::expected<Config, std::string> edited;
    std::expected<void, AppError> saved;
    bool applied;
  };
  const Case cases[] = {
      {"accepted and saved", sample(2), {}, true},
      {"refused by the edit", std::unexpected(std::string("X inválido")), {}, false},
      {"save failed", sample(2), std::unexpected(AppError::io("disk full")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_config([] { return sample(1); });
    // Empty until the edit runs, so the comparison with sample(1) fails both when the edit is
    // skipped and when it is given something else.
    std::optional<Config> edited_from;
    std::vector<Config> writes;
    auto updated = update_config(
        [&](const Config& latest) {
          edited_from = latest;
          return c.edited;
        },
        [&](const Config& next) {
          writes.push_back(next);
          return c.saved;
        });
    EXPECT_EQ(edited_from, sample(1));
    // A refused edit must write nothing, while a failed save still counts as one attempt: the
    // expected sizes are 1, 0 and 1.
    EXPECT_EQ(writes.size(), c.edited ? 1u : 0u);
    EXPECT_EQ(updated.has_value(), c.applied);
    // In the failed save the new configuration had already been handed to the callback, so finding
    // sample(1) here shows that memory is changed only after the save succeeds.
    EXPECT_EQ(read_config(), c.applied ? sample(2) : sample(1));
    if (c.applied) {
      EXPECT_EQ(updated->previous, sample(1));
      EXPECT_EQ(updated->current, sample(2));
    } else if (!c.edited) {
      ASSERT_TRUE(std::holds_alternative<ConfigRefused>(updated.error()));
      EXPECT_EQ(std::get<ConfigRefused>(updated.error()).reason, "X inválido");
    } else {
      ASSERT_TRUE(std::holds_alternative<AppError>(updated.error()));
      EXPECT_EQ(std::get<AppError>(updated.error()).message(), AppError::io("disk full").message());
    }
  }
}

// Writers on several threads, each adding one name at a time: none is lost,
// and the last file written is the configuration in memory.
TEST_F(SharedConfig, UpdatesFromSeveralThreadsAreAllKept) {
  testing::reset_config([] { return Config{}; });
  std::mutex written_lock;
  Config written;
  // The test's own mutex guards written, so recording a save does not depend on update_config
  // keeping the saves apart.
  const ConfigSaveFn save = [&](const Config& next) -> std::expected<void, AppError> {
    std::this_thread::yield();  // a slow write widens the window between read and swap
    std::lock_guard lock(written_lock);
    written = next;
    return {};
  };
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // t is captured by value because the loop changes it while the threads are running; the other
    // captures outlive the joins below.
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = std::to_string(t) + "." + std::to_string(i);
        auto updated = update_config(
            [&](const Config& latest) -> std::expected<Config, std::string> {
              Config next = latest;
              next.rozu_order.push_back(name);
              return next;
            },
            save);
        EXPECT_TRUE(updated.has_value());
      }
    });
  }
  for (auto& w : writers) w.join();
  // 4 threads times 50 names gives 200. If two writers started from the same latest configuration,
  // one append would replace the other and the size would fall short.
  EXPECT_EQ(read_config().rozu_order.size(), std::size_t{kThreads * kEach});
  // Holds only if saves and swaps happen in the same order: with writers A and B, saving A then B
  // but swapping B then A would leave B in the file and A in memory.
  EXPECT_EQ(read_config(), written);
}

}  // namespace
}  // namespace tarvo
