/*
 * Passes made-up time points to PaintHold instead of sleeping, to check when a hold ends and that
 * frames skipped during it come back as a single pending one.
 */
#include <gtest/gtest.h>

#include "views/paint_hold.hpp"

namespace tarvo {
namespace {

using Clock = PaintHold::Clock;
using std::chrono::milliseconds;

TEST(PaintHold, HoldsForTheGraceThenGivesBackOneSkippedFrame) {
  PaintHold hold;
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  EXPECT_FALSE(hold.held(t0));
  EXPECT_EQ(hold.remaining_ms(t0), 0u);

  hold.hold(t0);
  EXPECT_TRUE(hold.held(t0 + PaintHold::kGrace - milliseconds(1)));
  EXPECT_EQ(hold.remaining_ms(t0), static_cast<unsigned long>(PaintHold::kGrace.count()));
  // Rounded up and never 0 while held: a wait of 0 would spin.
  EXPECT_EQ(hold.remaining_ms(t0 + PaintHold::kGrace - std::chrono::microseconds(10)), 1u);

  hold.skipped();
  hold.skipped();
  // Asking too early must not use up the pending frame: the same call at `after` still has to
  // return true.
  EXPECT_FALSE(hold.take_pending(t0 + milliseconds(5))) << "still held";
  const Clock::time_point after = t0 + PaintHold::kGrace;
  // The end is exclusive: held 1 ms before t0 + kGrace, free exactly at it.
  EXPECT_FALSE(hold.held(after));
  EXPECT_TRUE(hold.take_pending(after));
  EXPECT_FALSE(hold.take_pending(after)) << "the skipped frames are drawn once";
}

TEST(PaintHold, ALaterHoldExtendsAnEarlierOneNeverShortens) {
  PaintHold hold;
  const Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
  hold.hold(t0 + milliseconds(20));
  hold.hold(t0);  // an earlier time (another thread's clock read) does not shorten it
  // Had the second call replaced the first, the hold would have ended 19 ms before this moment.
  EXPECT_TRUE(hold.held(t0 + milliseconds(20) + PaintHold::kGrace - milliseconds(1)));
  EXPECT_FALSE(hold.held(t0 + milliseconds(20) + PaintHold::kGrace));
}

}  // namespace
}  // namespace tarvo
