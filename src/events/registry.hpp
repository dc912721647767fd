// The window bus: the event bus of window events together with the registry
// of known game windows. Every change goes through one of the four reports,
// which change the registry first and then publish the matching event; no
// lock is held across a publish.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/bus.hpp"
#include "events/window_events.hpp"

namespace tarvo {

namespace testing {
class RegistryProbe;  // tests/support/registry_probe.hpp
}  // namespace testing

class WindowBus {
 public:
  static constexpr std::size_t kCapacity = 1024;
  static constexpr std::size_t kMaxSubscribers = 30;

  explicit WindowBus(std::string name = "window_system", std::size_t capacity = kCapacity,
                     std::size_t max_subscribers = kMaxSubscribers);

  EventBus<WindowEvent>& bus() { return bus_; }

  std::expected<void, EventBusError> report_detected_window(TabInstance instance);
  std::expected<void, EventBusError> report_focus_change(std::optional<WindowId> previous, WindowId current);
  // How many focus changes were reported so far.
  std::uint64_t focus_reports() const;
  // report_focus_change for a switch made when focus_reports() was `seen`:
  // when another focus change was reported since, that one is newer and this
  // one does nothing.
  std::expected<void, EventBusError> report_focus_change_since(std::uint64_t seen, std::optional<WindowId> previous,
                                                               WindowId current);
  std::expected<void, EventBusError> report_window_closed(WindowId id);
  std::expected<void, EventBusError> report_title_change(WindowId id, std::string old_title, std::string new_title);

  // Copies of every stored window, in map order. The non-waiting form gives an
  // empty list while a writer holds the registry.
  std::vector<TabInstance> window_snapshot() const;
  std::vector<TabInstance> try_window_snapshot() const;
  // A copy of one stored window, if the registry has it.
  std::optional<TabInstance> find_window(WindowId id) const;

 private:
  std::expected<void, EventBusError> apply_focus_change(std::optional<std::uint64_t> seen,
                                                        std::optional<WindowId> previous, WindowId current);
  friend class testing::RegistryProbe;

  EventBus<WindowEvent> bus_;
  mutable std::shared_mutex mutex_;
  std::uint64_t focus_reports_ = 0;  // under mutex_
  std::unordered_map<WindowId, TabInstance> windows_;
};

}  // namespace tarvo
