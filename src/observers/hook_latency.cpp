/*
 * Measures hook-to-screen delay by pairing marks with changed tabs. HookMarks keeps one send time
 * per window behind a lock, and DrawnTabs::frame compares the new frame with the last, taking the
 * mark of each window that differs.
 */
#include "observers/hook_latency.hpp"

#include "log/logging.hpp"

namespace tarvo::hooks {

bool latency_tracing() noexcept {
  // Static, so the call site is built once, on the first call.
  static log::Callsite site{kLatencyTarget, log::Level::Trace, __FILE__, __LINE__};
  return site.enabled();
}

void HookMarks::mark(WindowId id, LatencyClock::time_point at) {
  marks_.lock()->insert_or_assign(id, at);
}

std::optional<LatencyClock::time_point> HookMarks::take(WindowId id) {
  auto marks = marks_.lock();
  auto it = marks->find(id);
  if (it == marks->end()) return std::nullopt;
  const auto at = it->second;
  marks->erase(it);
  return at;
}

HookMarks& hook_marks() {
  static HookMarks* marks = new HookMarks();  // the hook callback may run until the process ends
  return *marks;
}

std::vector<std::pair<WindowId, LatencyClock::duration>> DrawnTabs::frame(const std::vector<TabInstance>& shown,
                                                                           HookMarks& marks,
                                                                           LatencyClock::time_point at) {
  std::vector<std::pair<WindowId, LatencyClock::duration>> out;
  auto changed = [&](WindowId id) {
    // Taking removes the mark, so it is measured once; a changed window without a mark is left
    // out.
    if (auto mark = marks.take(id)) out.emplace_back(id, at - *mark);
  };
  std::unordered_map<WindowId, std::pair<std::string, bool>> now;
  for (const auto& tab : shown) {
    now.insert_or_assign(tab.id, std::pair{tab.title, tab.active});
  }
  for (const auto& [id, tab] : now) {
    auto before = drawn_.find(id);
    if (before == drawn_.end() || before->second != tab) changed(id);
  }
  // Windows that went are only in the old map, so they need their own pass.
  for (const auto& [id, tab] : drawn_) {
    if (!now.contains(id)) changed(id);
  }
  drawn_ = std::move(now);
  return out;
}

}  // namespace tarvo::hooks
