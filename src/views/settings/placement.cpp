#include "views/settings/placement.hpp"

#include <algorithm>

namespace tarvo {

namespace {

// The start of a span of `size` that lies inside [lo, lo + room) and is
// closest to `at`; the area's start when the span does not fit.
int clamp_span(int at, int size, int lo, int room) { return std::max(lo, std::min(at, lo + room - size)); }

}  // namespace

ScreenPoint panel_window_origin(ScreenPoint bar, int width, int height, const MonitorArea& work) {
  return {clamp_span(bar.x, width, work.left, work.width), clamp_span(bar.y, height, work.top, work.height)};
}

}  // namespace tarvo
