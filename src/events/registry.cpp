#include "events/registry.hpp"

#include "escape.hpp"
#include "models/title.hpp"

namespace tarvo {

WindowBus::WindowBus(std::string name, std::size_t capacity, std::size_t max_subscribers)
    : bus_(std::move(name), capacity, max_subscribers) {}

std::expected<void, EventBusError> WindowBus::report_detected_window(TabInstance instance) {
  const std::uint64_t timestamp = event_clock();
  {
    std::unique_lock lock(mutex_);
    if (windows_.contains(instance.id)) return {};  // the first report of a window wins
    windows_.emplace(instance.id, instance);
    TZ_INFO("tarvo_rozu::event_bus", "Stored window in bus: ID {} - Total: {}", instance.id, windows_.size());
  }
  const WindowId id = instance.id;
  auto published = bus_.publish(ev::WindowDetected{std::move(instance), timestamp});
  if (!published) return published;
  TZ_DEBUG("tarvo_rozu::events::window", "New window detected: ID {}", id);
  return {};
}

std::expected<void, EventBusError> WindowBus::report_focus_change(std::optional<WindowId> previous, WindowId current) {
  return apply_focus_change(std::nullopt, previous, current);
}

std::uint64_t WindowBus::focus_reports() const {
  std::shared_lock lock(mutex_);
  return focus_reports_;
}

std::expected<void, EventBusError> WindowBus::report_focus_change_since(std::uint64_t seen,
                                                                        std::optional<WindowId> previous,
                                                                        WindowId current) {
  return apply_focus_change(seen, previous, current);
}

std::expected<void, EventBusError> WindowBus::apply_focus_change(std::optional<std::uint64_t> seen,
                                                                 std::optional<WindowId> previous, WindowId current) {
  const std::uint64_t timestamp = event_clock();
  {
    std::unique_lock lock(mutex_);
    if (seen && *seen != focus_reports_) {
      TZ_DEBUG("tarvo_rozu::events::window", "Focus report superseded by a newer one: {} -> {}", diag::of(previous),
               current);
      return {};
    }
    ++focus_reports_;
    if (previous) {
      if (auto it = windows_.find(*previous); it != windows_.end()) it->second.active = false;
    }
    if (auto it = windows_.find(current); it != windows_.end()) it->second.active = true;
  }
  auto published = bus_.publish(ev::FocusChanged{previous, current, timestamp});
  if (!published) return published;
  TZ_DEBUG("tarvo_rozu::events::window", "Focus changed: {} -> {}", diag::of(previous), current);
  return {};
}

std::expected<void, EventBusError> WindowBus::report_window_closed(WindowId id) {
  const std::uint64_t timestamp = event_clock();
  {
    std::unique_lock lock(mutex_);
    windows_.erase(id);
    TZ_INFO("tarvo_rozu::event_bus", "Removed from bus: ID {} - Total remaining: {}", id, windows_.size());
  }
  auto published = bus_.publish(ev::WindowClosed{id, timestamp});
  if (!published) return published;
  TZ_DEBUG("tarvo_rozu::events::window", "Window closed: ID {}", id);
  return {};
}

std::expected<void, EventBusError> WindowBus::report_title_change(WindowId id, std::string old_title,
                                                                  std::string new_title) {
  const std::uint64_t timestamp = event_clock();
  std::optional<std::string> name = extract_char_name(new_title);
  {
    std::unique_lock lock(mutex_);
    if (auto it = windows_.find(id); it != windows_.end()) {
      it->second.title = new_title;
      it->second.char_name = std::move(name);
      lock.unlock();
      return bus_.publish(ev::TitleChanged{id, std::move(old_title), std::move(new_title), timestamp});
    }
  }
  if (!name) return {};
  TZ_DEBUG("tarvo_rozu::observer",
           "TitleChanged for unknown window {} reveals character title '{}' \xE2\x80\x94 synthesizing WindowDetected",
           id, new_title);
  return report_detected_window(TabInstance{id, std::move(new_title), false, std::move(name)});
}

namespace {
std::vector<TabInstance> copy_windows(const std::unordered_map<WindowId, TabInstance>& windows) {
  std::vector<TabInstance> out;
  out.reserve(windows.size());
  for (const auto& [id, instance] : windows) out.push_back(instance);
  return out;
}
}  // namespace

std::vector<TabInstance> WindowBus::window_snapshot() const {
  std::shared_lock lock(mutex_);
  return copy_windows(windows_);
}

std::optional<TabInstance> WindowBus::find_window(WindowId id) const {
  std::shared_lock lock(mutex_);
  auto it = windows_.find(id);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<TabInstance> WindowBus::try_window_snapshot() const {
  std::shared_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return {};
  return copy_windows(windows_);
}

}  // namespace tarvo
