// The title poller: every period it lists the game windows (on the blocking
// pool), compares each title with the one seen at the previous pass and
// reports every change to the window registry.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "events/registry.hpp"
#include "models/config_store.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"

namespace tarvo {

inline constexpr std::chrono::nanoseconds kTitlePollPeriod = std::chrono::seconds(2) + std::chrono::nanoseconds(500000000);

// One pass over a listing: reports the changed titles through `report` and
// keeps `seen` (id -> last title) for the next pass. A window among
// `known_before` (the registry's windows, read before the listing) that the
// registry no longer holds closed while the listing ran: its change is not
// reported, as that would bring its tab back.
void title_poll_pass(std::unordered_map<WindowId, std::string>& seen, const std::vector<TabInstance>& list,
                     WindowBus& bus, const std::vector<TabInstance>& known_before = {});

// Adds every listed game window that `known_before` (the registry's windows,
// read before the listing) lacks: a report that was lost on the way. A window
// the registry knew and lost meanwhile (it closed) is not brought back.
// Returns how many were added.
// Also mends a title the registry holds that the listing contradicts, such as
// a second report of a new window that came with a newer title and was
// dropped: the registry's title must be the same before the listing and now,
// so a report that arrived during the listing is left for the next pass.
std::size_t reconcile_registry(const std::vector<TabInstance>& known_before, const std::vector<TabInstance>& list,
                               WindowBus& bus);

class TitlePoller {
 public:
  // `config` gives the tab order of each listing; it outlives the poller's task.
  TitlePoller(std::shared_ptr<WindowSystem> windows, std::shared_ptr<WindowBus> bus, const ConfigStore& config,
              std::chrono::steady_clock::duration period = kTitlePollPeriod)
      : windows_(std::move(windows)), bus_(std::move(bus)), config_(config), period_(period) {}

  // The poller's task: never returns on its own.
  static rt::Task<void> run(std::shared_ptr<TitlePoller> poller, rt::Runtime& runtime);

 private:
  std::shared_ptr<WindowSystem> windows_;
  std::shared_ptr<WindowBus> bus_;
  const ConfigStore& config_;
  std::chrono::steady_clock::duration period_;
};

}  // namespace tarvo
