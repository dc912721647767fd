// The one rule that puts game windows into tab order.
#pragma once

#include <string>
#include <vector>

#include "events/window_events.hpp"

namespace tarvo {

std::vector<TabInstance> apply_rozu_order(const std::vector<TabInstance>& instances,
                                          const std::vector<std::string>& rozu_order);

// A listing of the desktop's game windows in the configured tab order (the
// process-wide configuration's rozu_order).
std::vector<TabInstance> in_tab_order(const std::vector<TabInstance>& found);

}  // namespace tarvo
