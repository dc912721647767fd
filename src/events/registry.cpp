/*
 * Keeps the registry of known windows in step with the events sent about them. A report takes its
 * timestamp, changes the map under the write lock, stores a fresh copy for published_windows if
 * the map was touched, releases the lock and only then publishes on the bus. A publish error is
 * handed to the caller, but the registry change stays. Readers either copy the map under a read
 * lock or take the last stored copy without one.
 */
#include "events/registry.hpp"

#include "base/escape.hpp"
#include "models/title.hpp"

namespace tarvo {

namespace {
// The caller must hold the registry lock for the whole call, since this walks the live map.
std::vector<TabInstance> copy_windows(const std::unordered_map<WindowId, TabInstance>& windows) {
  std::vector<TabInstance> out;
  out.reserve(windows.size());
  for (const auto& [id, instance] : windows) out.push_back(instance);
  return out;
}
}  // namespace

// The published list starts as an empty vector, so published_windows gives a valid pointer even
// before the first change.
WindowBus::WindowBus(std::string name, std::size_t capacity, std::size_t max_subscribers)
    : bus_(std::move(name), capacity, max_subscribers),
      published_(std::make_shared<const std::vector<TabInstance>>()) {}

// Builds a new vector each time and swaps the pointer, so a reader still holding the previous list
// sees it unchanged. The release store pairs with the acquire load in published_windows.
void WindowBus::publish_copy(const Writing& windows) {
  published_.store(std::make_shared<const std::vector<TabInstance>>(copy_windows(windows->by_id)),
                   std::memory_order_release);
}

std::expected<void, EventBusError> WindowBus::report_detected_window(TabInstance instance) {
  const std::uint64_t timestamp = event_clock();
  {
    Writing windows = windows_.write();
    // A repeated report returns success but changes no stored field, makes no new copy and sends
    // no event.
    if (windows->by_id.contains(instance.id)) return {};  // the first report of a window wins
    windows->by_id.emplace(instance.id, instance);
    publish_copy(windows);
    TZ_INFO("tarvo_rozu::event_bus", "Stored window in bus: ID {} - Total: {}", instance.id, windows->by_id.size());
  }
  // The id is saved first because the instance is moved into the event on the next line, and the
  // log line below still needs it.
  const WindowId id = instance.id;
  auto published = bus_.publish(ev::WindowDetected{std::move(instance), timestamp});
  if (!published) return published;
  TZ_DEBUG("tarvo_rozu::events::window", "New window detected: ID {}", id);
  return {};
}

std::expected<void, EventBusError> WindowBus::report_focus_change(std::optional<WindowId> previous, WindowId current) {
  // Without a seen count the check for a newer report is skipped, so this form always applies.
  return apply_focus_change(std::nullopt, previous, current);
}

std::uint64_t WindowBus::focus_reports() const { return focus_reports_.load(std::memory_order_acquire); }

std::expected<void, EventBusError> WindowBus::report_focus_change_since(std::uint64_t seen,
                                                                        std::optional<WindowId> previous,
                                                                        WindowId current) {
  return apply_focus_change(seen, previous, current);
}

std::expected<void, EventBusError> WindowBus::apply_focus_change(std::optional<std::uint64_t> seen,
                                                                 std::optional<WindowId> previous, WindowId current) {
  const std::uint64_t timestamp = event_clock();
  {
    Writing windows = windows_.write();
    // Relaxed order is enough because the counter changes only under the write lock held here. If
    // the switch began at count 4 and the counter is now 5, another report came in between, and
    // this one returns success without a change or an event.
    if (seen && *seen != focus_reports_.load(std::memory_order_relaxed)) {
      TZ_DEBUG("tarvo_rozu::events::window", "Focus report superseded by a newer one: {} -> {}", diag::of(previous),
               current);
      return {};
    }
    // Counts the report even when neither window is stored, so older pending switches are still
    // recognised as superseded.
    focus_reports_.fetch_add(1, std::memory_order_release);
    // The previous window is cleared before the current one is set, so a report naming the same
    // window twice leaves it active. Other stored windows keep their flag.
    if (previous) {
      if (auto it = windows->by_id.find(*previous); it != windows->by_id.end()) it->second.active = false;
    }
    if (auto it = windows->by_id.find(current); it != windows->by_id.end()) it->second.active = true;
    publish_copy(windows);
  }
  auto published = bus_.publish(ev::FocusChanged{previous, current, timestamp});
  if (!published) return published;
  TZ_DEBUG("tarvo_rozu::events::window", "Focus changed: {} -> {}", diag::of(previous), current);
  return {};
}

std::expected<void, EventBusError> WindowBus::report_window_closed(WindowId id) {
  const std::uint64_t timestamp = event_clock();
  {
    Writing windows = windows_.write();
    // Every window destroyed on the desktop comes here, most of them never
    // stored (a busy desktop destroys many a second): those change nothing
    // and are logged at DEBUG, so the log does not grow with them.
    if (windows->by_id.erase(id) > 0) {
      publish_copy(windows);
      TZ_INFO("tarvo_rozu::event_bus", "Removed from bus: ID {} - Total remaining: {}", id, windows->by_id.size());
    } else {
      TZ_DEBUG("tarvo_rozu::event_bus", "Removed from bus: ID {} - Total remaining: {}", id, windows->by_id.size());
    }
  }
  // Sent for windows that were never stored too, so subscribers can receive a close for an id they
  // have not seen.
  auto published = bus_.publish(ev::WindowClosed{id, timestamp});
  if (!published) return published;
  TZ_DEBUG("tarvo_rozu::events::window", "Window closed: ID {}", id);
  return {};
}

std::expected<void, EventBusError> WindowBus::report_title_change(WindowId id, std::string old_title,
                                                                  std::string new_title) {
  const std::uint64_t timestamp = event_clock();
  // Worked out before the lock is taken, which keeps the title parsing out of the time writers and
  // readers are held up.
  std::optional<std::string> name = extract_char_name(new_title);
  bool known = false;
  {
    Writing windows = windows_.write();
    if (auto it = windows->by_id.find(id); it != windows->by_id.end()) {
      it->second.title = new_title;
      it->second.char_name = std::move(name);
      publish_copy(windows);
      known = true;
    }
  }
  // The strings are moved only on this returning path; for an unknown window new_title is still
  // whole for the steps below.
  if (known) return bus_.publish(ev::TitleChanged{id, std::move(old_title), std::move(new_title), timestamp});
  // An unknown window whose title yields no character name is ignored: success, with no event and
  // nothing stored.
  if (!name) return {};
  TZ_DEBUG("tarvo_rozu::observer",
           "TitleChanged for unknown window {} reveals character title '{}' \xE2\x80\x94 synthesizing WindowDetected",
           id, new_title);
  return report_detected_window(TabInstance{id, std::move(new_title), false, std::move(name)});
}

// The read guard is a temporary that lives to the end of the full expression, so the copy is
// finished before the lock is released.
std::vector<TabInstance> WindowBus::window_snapshot() const { return copy_windows(windows_.read()->by_id); }

std::optional<TabInstance> WindowBus::find_window(WindowId id) const {
  auto windows = windows_.read();
  auto it = windows->by_id.find(id);
  if (it == windows->by_id.end()) return std::nullopt;
  return it->second;
}

std::vector<TabInstance> WindowBus::try_window_snapshot() const {
  auto windows = windows_.try_read();
  // An empty result can mean a busy registry as well as one without windows; callers cannot tell
  // the two apart.
  if (!windows) return {};
  return copy_windows((*windows)->by_id);
}

std::shared_ptr<const std::vector<TabInstance>> WindowBus::published_windows() const {
  return published_.load(std::memory_order_acquire);
}

}  // namespace tarvo
