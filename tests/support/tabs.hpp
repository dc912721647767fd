// Test helper: a tab with a given window title.
#pragma once

#include <string>
#include <utility>

#include "models/window_events.hpp"

namespace tarvo::testing {

inline TabInstance titled_tab(WindowId id, std::string title, bool active = false) {
  return TabInstance{id, std::move(title), active, std::nullopt};
}

}  // namespace tarvo::testing
