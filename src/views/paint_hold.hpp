// After the bar brings a game client to the front (a tab click), it holds its
// paints for the client's activation grace: the activation gets the processor
// and the display first, and what the bar would have drawn meanwhile (the
// pressed tab, hover) is drawn once, when the hold ends.
#pragma once

#include <chrono>
#include <utility>

#include "system/window_system.hpp"

namespace tarvo {

class PaintHold {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kGrace = kActivationGrace;

  // Holds paints until `kGrace` after `now` (a later hold extends it).
  void hold(Clock::time_point now);
  bool held(Clock::time_point now) const { return now < until_; }
  // A frame was not painted because of the hold.
  void skipped() { pending_ = true; }
  bool pending() const { return pending_; }
  // Once the hold is over: whether a frame was skipped during it (true once).
  bool take_pending(Clock::time_point now) { return !held(now) && std::exchange(pending_, false); }
  // Milliseconds until the hold ends, rounded up (at least 1); 0 when not held.
  unsigned long remaining_ms(Clock::time_point now) const;

 private:
  Clock::time_point until_{};
  bool pending_ = false;
};

}  // namespace tarvo
