// The window bus: the event bus of window events together with the registry
// of known game windows. Every change goes through one of the four reports,
// which change the registry first and then publish the matching event; no
// lock is held across a publish. After each change the registry also keeps an
// immutable copy of its windows that readers take without waiting.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/bus.hpp"
#include "log/locks.hpp"
#include "models/window_events.hpp"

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
  // The windows as the last completed change left them, in map order; never
  // waits for a writer and never empty because one is busy. For readers that
  // must not miss a window (a hotkey press).
  std::shared_ptr<const std::vector<TabInstance>> published_windows() const;
  // A copy of one stored window, if the registry has it.
  std::optional<TabInstance> find_window(WindowId id) const;

 private:
  std::expected<void, EventBusError> apply_focus_change(std::optional<std::uint64_t> seen,
                                                        std::optional<WindowId> previous, WindowId current);
  friend class testing::RegistryProbe;

  struct Windows {
    std::unordered_map<WindowId, TabInstance> by_id;
  };
  using Writing = SharedGuarded<Windows>::Writing;
  // Stores a copy of the windows for published_windows; called by every
  // writer before it lets go of the registry, so copies follow in order.
  void publish_copy(const Writing& windows);

  EventBus<WindowEvent> bus_;
  SharedGuarded<Windows> windows_;
  // Changed only while windows_ is held for writing, so the check of a
  // report_focus_change_since and its change are one step; read without
  // waiting, so a switch never waits for a writer.
  std::atomic<std::uint64_t> focus_reports_{0};
  std::atomic<std::shared_ptr<const std::vector<TabInstance>>> published_;
};

}  // namespace tarvo
