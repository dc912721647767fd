// The one rule that puts game windows into tab order.
#pragma once

#include <string>
#include <vector>

#include "models/config_store.hpp"
#include "models/window_events.hpp"

namespace tarvo {

std::vector<TabInstance> apply_rozu_order(const std::vector<TabInstance>& instances,
                                          const std::vector<std::string>& rozu_order);

// A listing of the desktop's game windows in the tab order the store holds now
// (its rozu_order).
std::vector<TabInstance> in_tab_order(const std::vector<TabInstance>& found, const ConfigStore& config);

}  // namespace tarvo
