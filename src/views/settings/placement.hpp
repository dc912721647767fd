// Where the window goes while the settings panel is open: the bar's own
// position, moved as little as needed to keep the whole window inside the work
// area of its monitor. Physical pixels throughout.
#pragma once

#include "views/window_position.hpp"

namespace tarvo {

struct ScreenPoint {
  int x = 0;
  int y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The window's top-left corner for a window of width × height whose bar sits
// at `bar`. A window wider or taller than the work area keeps its left or top
// edge on the area's left or top edge.
ScreenPoint panel_window_origin(ScreenPoint bar, int width, int height, const MonitorArea& work);

}  // namespace tarvo
