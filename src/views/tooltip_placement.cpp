#include "views/tooltip_placement.hpp"

#include <algorithm>
#include <array>

namespace tarvo {

namespace {

int bottom(const PhysicalRect& r) { return r.y + r.height; }

}  // namespace

ScreenPoint tooltip_origin(const TooltipPlacement& p) {
  const int tab_centre = p.tab.x + p.tab.width / 2;
  const int x = std::max(p.work.x, std::min(tab_centre - p.width / 2, p.work.x + p.work.width - p.width));

  const int work_bottom = bottom(p.work);
  const auto fits = [&](int y) { return y >= p.work.y && y + p.height <= work_bottom; };
  const std::array<int, 4> spots = {bottom(p.bar) + p.gap, p.bar.y - p.gap - p.height, bottom(p.tab) + p.gap,
                                    p.tab.y - p.gap - p.height};
  for (const int y : spots) {
    if (fits(y)) return {x, y};
  }
  // No room anywhere without covering: the side with more room, inside the
  // work area; a tooltip taller than the area keeps its top line on it.
  const int room_below = work_bottom - bottom(p.bar);
  const int room_above = p.bar.y - p.work.y;
  const int wanted = room_below >= room_above ? work_bottom - p.height : p.work.y;
  return {x, std::max(p.work.y, std::min(wanted, work_bottom - p.height))};
}

}  // namespace tarvo
