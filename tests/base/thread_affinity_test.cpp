/*
 * Makes one ThreadAffinity on the test thread and one on a second thread, then queries each from
 * the other thread as well as from its own.
 */
#include "base/thread_affinity.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace tarvo {
namespace {

TEST(ThreadAffinityTest, BelongsToTheThreadThatMadeIt) {
  const ThreadAffinity mine;
  std::optional<ThreadAffinity> theirs;
  std::thread::id other_id;
  bool mine_there = true;
  std::thread other([&] {
    other_id = std::this_thread::get_id();
    theirs.emplace();
    theirs->assert_here();
    mine_there = mine.is_here();
  });
  // The join makes the second thread's unsynchronised writes visible to the checks below.
  other.join();
  mine.assert_here();
  EXPECT_TRUE(mine.is_here());
  EXPECT_FALSE(mine_there);
  EXPECT_EQ(theirs->owner(), other_id);
  EXPECT_FALSE(theirs->is_here());
}

}  // namespace
}  // namespace tarvo
