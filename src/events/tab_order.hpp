// The one rule that puts game windows into tab order.
#pragma once

#include <string>
#include <vector>

#include "events/window_events.hpp"

namespace tarvo {

std::vector<TabInstance> apply_rozu_order(const std::vector<TabInstance>& instances,
                                          const std::vector<std::string>& rozu_order);

}  // namespace tarvo
