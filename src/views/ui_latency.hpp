// The user-interface thread's part of the hook latency traces (TRACE of
// "tarvo_rozu::latency"; see observers/hook_latency.hpp): which hook events
// each frame showed, and how long a single PeekMessageW call held the thread.
// With the target filtered out, each costs one level check.
#pragma once

#include <vector>

#include "observers/hook_latency.hpp"

namespace tarvo {

// After each frame that reached the screen: a "Hook event drawn" line for
// every window whose tab the frame changed and whose hook event was marked.
class DrawnHookEvents {
 public:
  void frame_shown(const std::vector<TabInstance>& tabs);

 private:
  hooks::DrawnTabs drawn_;
};

// Times the PeekMessageW calls of one pass of the message loop: hook reports
// are handled inside them, so one call may hold the thread. A call that held
// it longer than a frame (16 ms) gets an "UI thread held in PeekMessage" line.
// The level is read once, when the pass starts.
class PeekTimer {
 public:
  PeekTimer();
  // Right after a call returned.
  void returned();
  // Right before the next call.
  void calling();

 private:
  bool traced_;
  hooks::LatencyClock::time_point start_{};
};

}  // namespace tarvo
