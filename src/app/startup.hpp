// The program's spine: the entry routine and the startup routine that builds
// every long-lived object in a fixed order and takes it down again.
#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "events/bus.hpp"
#include "models/window_events.hpp"

namespace tarvo {

// Builds the system, runs the user interface until its window closes, and
// takes everything down. The error is the text that the entry logs.
std::expected<void, std::string> run_startup();

// The entry: logging, the startup routine, and the exit status (0 or 1).
int run_program();

// Reports every window found at start, in order; a failing report is logged
// ("Failed to seed window") and the others are still reported.
void seed_registry(const std::vector<TabInstance>& windows,
                   const std::function<std::expected<void, EventBusError>(TabInstance)>& report);

}  // namespace tarvo
