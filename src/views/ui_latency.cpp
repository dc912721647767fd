/*
 * Writes latency trace lines for drawn hook events and for long PeekMessage calls, doing no timing
 * work while tracing is off.
 */
#include "views/ui_latency.hpp"

#include <chrono>

#include "log/logging.hpp"

namespace tarvo {

void DrawnHookEvents::frame_shown(const std::vector<TabInstance>& tabs) {
  // While tracing is off drawn_ is not updated, so it does not see those frames.
  if (!hooks::latency_tracing()) return;
  for (const auto& [id, latency] : drawn_.frame(tabs, hooks::hook_marks(), hooks::LatencyClock::now())) {
    TZ_TRACE(hooks::kLatencyTarget, "Hook event drawn", log::kv("pid", id),
             log::kv("latency_us", std::chrono::duration_cast<std::chrono::microseconds>(latency).count()));
  }
}

PeekTimer::PeekTimer() : traced_(hooks::latency_tracing()) {
  if (traced_) start_ = hooks::LatencyClock::now();
}

void PeekTimer::returned() {
  if (!traced_) return;
  const auto held = hooks::LatencyClock::now() - start_;
  // Strictly longer: a call of exactly 16 ms is not logged.
  if (held > std::chrono::milliseconds(16)) {
    TZ_TRACE(hooks::kLatencyTarget, "UI thread held in PeekMessage",
             log::kv("held_us", std::chrono::duration_cast<std::chrono::microseconds>(held).count()));
  }
}

void PeekTimer::calling() {
  // Restarting the clock here leaves the handling of the previous message out of the next
  // measurement.
  if (traced_) start_ = hooks::LatencyClock::now();
}

}  // namespace tarvo
