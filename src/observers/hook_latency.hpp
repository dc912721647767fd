// The time from a hook report to the frame that shows it. When TRACE of
// "tarvo_rozu::latency" is on, the hook callback marks the window of each
// event it sends, and after each frame the bar compares its tabs with those of
// the frame before: every window whose tab changed and carries a mark gets a
// "Hook event drawn" TRACE line with the time between. Filtered, each side
// costs one level check.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "models/window_events.hpp"
#include "log/locks.hpp"

namespace tarvo::hooks {

inline constexpr const char* kLatencyTarget = "tarvo_rozu::latency";

using LatencyClock = std::chrono::steady_clock;

// Whether TRACE of kLatencyTarget passes the filter.
bool latency_tracing() noexcept;

// The marks of events sent and not drawn yet, one per window: a later event of
// the same window replaces the mark, so an event that changed nothing on
// screen never lends its age to a later one.
class HookMarks {
 public:
  void mark(WindowId id, LatencyClock::time_point at);
  std::optional<LatencyClock::time_point> take(WindowId id);

 private:
  Guarded<std::unordered_map<WindowId, LatencyClock::time_point>> marks_;
};

HookMarks& hook_marks();

// What a frame showed of each window: its title and whether it was active.
class DrawnTabs {
 public:
  // Records the tabs of a frame drawn at `at`; returns each window whose tab
  // appeared, changed or went since the previous frame and had a mark, with
  // the time from the mark to `at`.
  std::vector<std::pair<WindowId, LatencyClock::duration>> frame(const std::vector<TabInstance>& shown,
                                                                  HookMarks& marks, LatencyClock::time_point at);

 private:
  std::unordered_map<WindowId, std::pair<std::string, bool>> drawn_;
};

}  // namespace tarvo::hooks
