// The configuration store and the lock helpers with their failed-lock mark.
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "log/locks.hpp"
#include "models/config_store.hpp"
#include "support/log_capture.hpp"

namespace tarvo {

// The store's lock, so a test can leave it marked as failed.
struct testing::ConfigStoreProbe {
  static SharedGuarded<Config>& current(ConfigStore& store) { return store.current_; }
};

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

TEST(ConfigStore, CopiesAreIndependentOfLaterReplacements) {
  ConfigStore store(sample(1));
  Config before = store.read();
  before.rozu_order.push_back("changed only here");
  EXPECT_EQ(store.read(), sample(1));

  Config kept = store.read();
  EXPECT_EQ(store.replace(sample(2)), sample(1));
  EXPECT_EQ(kept, sample(1));
  EXPECT_EQ(store.read(), sample(2));
}

TEST(ConfigStore, MarkedLockIsLoggedAndStillUsed) {
  ConfigStore store(sample(1));
  store.replace(sample(5));
  std::thread([&] { fail_while_holding([&] { return testing::ConfigStoreProbe::current(store).write(); }); }).join();

  testing::LogCapture logs;
  EXPECT_EQ(store.read(), sample(5));
  EXPECT_EQ(store.read(), sample(5));
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu", "CONFIG read lock poisoned, recovering with inner value"), 2u);
  EXPECT_EQ(store.replace(sample(6)), sample(5));
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu", "CONFIG write lock poisoned, recovering with inner value"), 1u);
  // An update reads and installs through the same lock.
  logs.clear();
  const auto updated = store.update([](const Config&) -> std::expected<Config, std::string> { return sample(7); },
                                    [](const Config&) -> std::expected<void, AppError> { return {}; });
  ASSERT_TRUE(updated.has_value());
  EXPECT_EQ(updated->previous, sample(6));
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu", "CONFIG read lock poisoned, recovering with inner value"), 1u);
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu", "CONFIG write lock poisoned, recovering with inner value"), 1u);
  EXPECT_EQ(store.read(), sample(7));
}

// The save an update uses: the caller's, else the store's own. Each case is
// also checked for what a refusal or a failed save leaves behind.
TEST(ConfigStore, AnUpdateChangesTheConfigurationOnlyOnceSaved) {
  struct Case {
    const char* name;
    std::expected<Config, std::string> edited;
    std::expected<void, AppError> saved;
    bool callers_save;  // else the store's own save
    bool applied;
  };
  const Case cases[] = {
      {"accepted and saved by the caller's save", sample(2), {}, true, true},
      {"accepted and saved by the store's save", sample(2), {}, false, true},
      {"refused by the edit", std::unexpected(std::string("X inválido")), {}, true, false},
      {"the caller's save failed", sample(2), std::unexpected(AppError::io("disk full")), true, false},
      {"the store's save failed", sample(2), std::unexpected(AppError::io("disk full")), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Config> own_writes, callers_writes;
    const auto recorder = [&](std::vector<Config>& writes) {
      return [&](const Config& next) -> std::expected<void, AppError> {
        writes.push_back(next);
        return c.saved;
      };
    };
    ConfigStore store(sample(1), recorder(own_writes));
    std::optional<Config> edited_from;
    auto updated = store.update(
        [&](const Config& latest) {
          edited_from = latest;
          return c.edited;
        },
        c.callers_save ? ConfigSaveFn(recorder(callers_writes)) : ConfigSaveFn());
    EXPECT_EQ(edited_from, sample(1));
    const std::size_t wrote = c.edited ? 1u : 0u;
    EXPECT_EQ(callers_writes.size(), c.callers_save ? wrote : 0u);
    EXPECT_EQ(own_writes.size(), c.callers_save ? 0u : wrote);
    EXPECT_EQ(updated.has_value(), c.applied);
    EXPECT_EQ(store.read(), c.applied ? sample(2) : sample(1));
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
TEST(ConfigStore, UpdatesFromSeveralThreadsAreAllKept) {
  std::mutex written_lock;
  Config written;
  ConfigStore store(Config{}, [&](const Config& next) -> std::expected<void, AppError> {
    std::this_thread::yield();  // a slow write widens the window between read and swap
    std::lock_guard lock(written_lock);
    written = next;
    return {};
  });
  constexpr int kThreads = 4, kEach = 50;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        const std::string name = std::to_string(t) + "." + std::to_string(i);
        auto updated = store.update([&](const Config& latest) -> std::expected<Config, std::string> {
          Config next = latest;
          next.rozu_order.push_back(name);
          return next;
        });
        EXPECT_TRUE(updated.has_value());
      }
    });
  }
  for (auto& w : writers) w.join();
  EXPECT_EQ(store.read().rozu_order.size(), std::size_t{kThreads * kEach});
  EXPECT_EQ(store.read(), written);
}

}  // namespace
}  // namespace tarvo
