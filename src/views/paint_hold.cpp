/*
 * Keeps a single deadline that a new hold can move later but never earlier.
 */
#include "views/paint_hold.hpp"

#include <algorithm>

namespace tarvo {

void PaintHold::hold(Clock::time_point now) { until_ = std::max(until_, now + kGrace); }

unsigned long PaintHold::remaining_ms(Clock::time_point now) const {
  if (!held(now)) return 0;
  // Rounding up makes 0.2 ms left a wait of 1.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(until_ - now);
  return static_cast<unsigned long>(std::max<std::chrono::milliseconds::rep>(1, left.count()));
}

}  // namespace tarvo
