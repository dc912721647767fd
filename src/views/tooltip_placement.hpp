// Where a tab's tooltip window goes: under the bar, or over it when the work
// area has no room below, centred on the tab it describes and kept inside the
// work area of the tab's monitor. Physical pixels throughout.
#pragma once

#include "views/settings/placement.hpp"
#include "views/window_position.hpp"

namespace tarvo {

struct TooltipPlacement {
  PhysicalRect tab;   // the hovered tab (or ⚙), on the screen
  PhysicalRect bar;   // the bar's rows (an open panel beside them is not avoided)
  PhysicalRect work;  // the work area of the monitor holding the tab
  int width = 0;      // the tooltip's size
  int height = 0;
  int gap = 0;        // between the tooltip and what it is placed against
};

// The tooltip's top-left corner. Tried in order, the first that fits wholly
// inside the work area: under the bar, over the bar, under the tab, over the
// tab (a tall bar of several rows). When none fits, staying on the screen wins
// over the tab: the side of the bar with more room, pushed inside the work area
// (it may then cover the tab). Horizontally the tooltip is centred on the tab
// and moved as little as needed to stay inside the work area; one wider than
// the area starts at its left edge, so the text's beginning shows.
ScreenPoint tooltip_origin(const TooltipPlacement& p);

}  // namespace tarvo
