/*
 * Polls the game windows at a fixed interval and reports to the bus what differs from earlier
 * knowledge. Each round snapshots the registry, lists the windows on a blocking thread, then runs
 * two comparisons: title_poll_pass against the titles seen in earlier rounds, and
 * reconcile_registry against the snapshot. The snapshot must come before the listing, since both
 * use it to tell a window closed meanwhile from one the registry never had.
 */
#include "observers/title_poller.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "events/tab_order.hpp"
#include "log/logging.hpp"

namespace tarvo {

namespace {
constexpr const char* kTitlePollerTarget = "tarvo_rozu::observers::title_poller";

// Rethrowing is the way to reach the message inside an exception_ptr, which must not be null here.
std::string poll_failure_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}
}  // namespace

void title_poll_pass(std::unordered_map<WindowId, std::string>& seen, const std::vector<TabInstance>& list,
                     WindowBus& bus, const std::vector<TabInstance>& known_before) {
  // True only for a window the registry held before the listing and has lost since; one it never
  // held is not taken for closed.
  auto closed_meanwhile = [&](WindowId id) {
    return std::any_of(known_before.begin(), known_before.end(), [&](const TabInstance& t) { return t.id == id; }) &&
           !bus.find_window(id);
  };
  std::unordered_set<WindowId> listed;
  for (const auto& window : list) {
    listed.insert(window.id);
    auto it = seen.find(window.id);
    if (it == seen.end()) {
      // A first sighting is only remembered. Announcing a window the registry lacks is left to
      // reconcile_registry.
      seen.emplace(window.id, window.title);
      continue;
    }
    if (it->second == window.title) continue;
    TZ_DEBUG(kTitlePollerTarget, "\xF0\x9F\x93\x9D Title change detected via polling: {} \xE2\x86\x92 {}", it->second, window.title);
    if (closed_meanwhile(window.id)) {
      TZ_DEBUG(kTitlePollerTarget, "The window closed while it was listed: ID {}", window.id);
    } else if (auto r = bus.report_title_change(window.id, it->second, window.title); !r) {
      TZ_ERROR(kTitlePollerTarget, "Failed to report title change: {}", r.error().message());
    }
    // Updated even when the report failed or was skipped, so the same change is not reported by
    // this function every round. It must follow the report, which still needs the old title.
    it->second = window.title;
  }
  // Forgetting unlisted windows makes a reused id a first sighting again, not a title change.
  std::erase_if(seen, [&](const auto& entry) { return !listed.contains(entry.first); });
}

std::size_t reconcile_registry(const std::vector<TabInstance>& known_before, const std::vector<TabInstance>& list,
                               WindowBus& bus) {
  // Holds pointers into `known_before`, which must stay unchanged while the map is used.
  std::unordered_map<WindowId, const std::string*> title_before;
  title_before.reserve(known_before.size());
  for (const auto& t : known_before) title_before.emplace(t.id, &t.title);
  std::unordered_set<WindowId> handled;
  std::size_t added = 0;
  for (const auto& window : list) {
    if (!handled.insert(window.id).second) continue;  // listed twice
    if (auto before = title_before.find(window.id); before != title_before.end()) {
      if (*before->second == window.title) continue;
      // Asks for the present state because the snapshot may be outdated. With "A" in the snapshot
      // and "B" listed, a change is reported only if the registry still says "A".
      const std::optional<TabInstance> now = bus.find_window(window.id);
      if (!now || now->title != *before->second) continue;  // closed, or retitled during the listing
      TZ_DEBUG(kTitlePollerTarget, "Reconciling: the registry holds an old title: ID {}", window.id);
      if (auto r = bus.report_title_change(window.id, now->title, window.title); !r) {
        TZ_ERROR(kTitlePollerTarget, "Failed to report title change: {}", r.error().message());
      }
      continue;
    }
    TZ_DEBUG(kTitlePollerTarget, "Reconciling: game window missing from the registry: ID {}", window.id);
    if (auto r = bus.report_detected_window(window); !r) {
      TZ_ERROR(kTitlePollerTarget, "Failed to report detected window: {}", r.error().message());
    }
    // Counts the windows found missing, whether or not the bus accepted the report.
    ++added;
  }
  return added;
}

// The shared_ptr parameter lives in the coroutine frame and keeps the poller alive across
// suspensions. `runtime` is only a reference and must outlive the loop.
rt::Task<void> TitlePoller::run(std::shared_ptr<TitlePoller> poller, rt::Runtime& runtime) {
  std::unordered_map<WindowId, std::string> seen;
  const auto exec = co_await asio::this_coro::executor;
  rt::Interval interval(exec, poller->period_);
  while (true) {
    co_await interval.tick();
    const std::vector<TabInstance> known_before = poller->bus_->window_snapshot();
    auto windows = poller->windows_;
    const ConfigStore* config = &poller->config_;
    // Runs on another thread: it shares ownership of the window source but has only a raw pointer
    // to the configuration, which must outlive the job.
    auto list_windows = [windows, config] { return in_tab_order(windows->find_tab_instances(), *config); };
    auto listing = runtime.spawn_blocking(std::move(list_windows));
    std::vector<TabInstance> list;
    std::exception_ptr failure;
    try {
      list = co_await std::move(listing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) {
      TZ_ERROR(kTitlePollerTarget, "find_tab_instances task panicked: {}", poll_failure_text(failure));
      // Skips the round with `seen` intact; passing on the empty list would erase every remembered
      // title.
      continue;
    }
    title_poll_pass(seen, list, *poller->bus_, known_before);
    reconcile_registry(known_before, list, *poller->bus_);
  }
}

}  // namespace tarvo
