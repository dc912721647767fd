#include "views/window_position.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarvo {

namespace {

float scale_of(const MonitorArea& m) { return m.scale > 0.0f ? m.scale : 1.0f; }

// The primary monitor, else the leftmost (then topmost) one; monitors is not empty.
const MonitorArea& home_monitor(const std::vector<MonitorArea>& monitors) {
  const auto before = [](const MonitorArea& a, const MonitorArea& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  };
  const MonitorArea* best = nullptr;
  for (const MonitorArea& m : monitors) {
    if (m.primary && (!best || before(m, *best))) best = &m;
  }
  return best ? *best : *std::min_element(monitors.begin(), monitors.end(), before);
}

// The monitor whose logical area holds the point; the areas never overlap.
const MonitorArea* monitor_holding(Point p, const std::vector<MonitorArea>& monitors) {
  for (const MonitorArea& m : monitors) {
    const LogicalRect a = logical_work_area(m);
    if (p.x >= a.x && p.x < a.x + a.width && p.y >= a.y && p.y < a.y + a.height) return &m;
  }
  return nullptr;
}

// The distance from v to the physical pixels start .. start + extent - 1.
long long pixels_away(int v, int start, int extent) {
  const long long last = static_cast<long long>(start) + extent - 1;
  if (v < start) return static_cast<long long>(start) - v;
  if (v > last) return v - last;
  return 0;
}

float clamp_into(float v, float size, float start, float extent) {
  return std::max(start, std::min(v, start + extent - size));
}

}  // namespace

LogicalRect logical_work_area(const MonitorArea& m) {
  const float s = scale_of(m);
  return {static_cast<float>(m.left), static_cast<float>(m.top), static_cast<float>(m.width) / s,
          static_cast<float>(m.height) / s};
}

Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors) {
  if (config.x && config.y) return {static_cast<float>(*config.x), static_cast<float>(*config.y)};
  if (monitors.empty()) return {100.0f, 100.0f};
  const LogicalRect area = logical_work_area(home_monitor(monitors));
  const float x = area.x + (area.width - 35.0f * static_cast<float>(config.accounts)) / 2.0f;
  const float y = area.y + area.height - 35.0f - 0.2f * area.height;
  return {x, y};
}

Placement place_on_screen(Point p, float width, float height, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), 1.0f};
  const MonitorArea* holding = monitor_holding(p, monitors);
  const MonitorArea& m = holding ? *holding : home_monitor(monitors);
  const LogicalRect a = logical_work_area(m);
  const float x = clamp_into(p.x, width, a.x, a.width);
  const float y = clamp_into(p.y, height, a.y, a.height);
  const float s = scale_of(m);
  // Rounding must not push the window's physical pixels past the area's edge.
  const auto fit = [](float v, float size, int start, int extent) {
    const long last = static_cast<long>(start) + extent - static_cast<long>(std::ceil(size));
    return static_cast<int>(std::max<long>(start, std::min(std::lround(v), last)));
  };
  return {fit(a.x + (x - a.x) * s, width * s, m.left, m.width), fit(a.y + (y - a.y) * s, height * s, m.top, m.height),
          s};
}

float fitted_height(Point p, float height, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return height;
  const MonitorArea* holding = monitor_holding(p, monitors);
  const MonitorArea& m = holding ? *holding : home_monitor(monitors);
  // A hair under the area, so the size converted back to pixels cannot round past it.
  const float room = (static_cast<float>(m.height) - 0.05f) / scale_of(m);
  return std::min(height, room);
}

Point logical_window_position(int x, int y, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return {static_cast<float>(x), static_cast<float>(y)};
  const MonitorArea* m = nullptr;
  long long best = std::numeric_limits<long long>::max();
  for (const MonitorArea& c : monitors) {
    const long long dx = pixels_away(x, c.left, c.width);
    const long long dy = pixels_away(y, c.top, c.height);
    if (dx * dx + dy * dy < best) {
      m = &c;
      best = dx * dx + dy * dy;
    }
  }
  const LogicalRect a = logical_work_area(*m);
  const float s = scale_of(*m);
  // One logical pixel short of the far edges, so that rounding to whole
  // pixels cannot carry the point out of this monitor's logical area.
  const auto inside = [](float v, float start, float extent) {
    return std::max(start, std::min(v, start + extent - 1.0f));
  };
  return {inside(a.x + (static_cast<float>(x) - a.x) / s, a.x, a.width),
          inside(a.y + (static_cast<float>(y) - a.y) / s, a.y, a.height)};
}

Point stored_window_position(int x, int y, const std::vector<MonitorArea>& monitors) {
  const Point p = logical_window_position(x, y, monitors);
  return {std::round(p.x), std::round(p.y)};
}

#ifndef _WIN32
std::vector<MonitorArea> list_monitors() { return {}; }
#endif

}  // namespace tarvo
