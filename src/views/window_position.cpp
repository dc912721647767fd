#include "views/window_position.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "lib.hpp"

namespace tarvo {

LogicalRect logical_work_area(const MonitorArea& m) {
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  return {static_cast<float>(m.left) / s, static_cast<float>(m.top) / s, static_cast<float>(m.width) / s,
          static_cast<float>(m.height) / s};
}

Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors) {
  if (config.x && config.y) return {static_cast<float>(*config.x), static_cast<float>(*config.y)};
  std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorArea& a, const MonitorArea& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
  if (monitors.empty()) return {100.0f, 100.0f};
  auto chosen = std::find_if(monitors.begin(), monitors.end(), [](const MonitorArea& m) { return m.primary; });
  const LogicalRect area = logical_work_area(chosen == monitors.end() ? monitors.front() : *chosen);
  const float x = area.x + (area.width - 35.0f * static_cast<float>(config.accounts)) / 2.0f;
  const float y = area.y + area.height - 35.0f - 0.2f * area.height;
  return {x, y};
}

namespace {

float gap(float a0, float a1, float b0, float b1) {
  if (a1 < b0) return b0 - a1;
  if (b1 < a0) return a0 - b1;
  return 0.0f;
}

float overlap(float a0, float a1, float b0, float b1) { return std::max(0.0f, std::min(a1, b1) - std::max(a0, b0)); }

float clamp_into(float v, float size, float start, float extent) {
  return std::max(start, std::min(v, start + extent - size));
}

}  // namespace

Placement place_on_screen(Point p, float width, float height, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), 1.0f};
  // The area holding the whole window, else the nearest one (the larger
  // overlap breaks ties between areas the window touches).
  std::size_t best = 0;
  float best_distance = std::numeric_limits<float>::infinity();
  float best_overlap = -1.0f;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const LogicalRect a = logical_work_area(monitors[i]);
    if (p.x >= a.x && p.y >= a.y && p.x + width <= a.x + a.width && p.y + height <= a.y + a.height) {
      best = i;
      break;
    }
    const float dx = gap(p.x, p.x + width, a.x, a.x + a.width);
    const float dy = gap(p.y, p.y + height, a.y, a.y + a.height);
    const float distance = std::hypot(dx, dy);
    const float shared = overlap(p.x, p.x + width, a.x, a.x + a.width) * overlap(p.y, p.y + height, a.y, a.y + a.height);
    if (distance < best_distance || (distance == best_distance && shared > best_overlap)) {
      best = i;
      best_distance = distance;
      best_overlap = shared;
    }
  }
  const MonitorArea& m = monitors[best];
  const LogicalRect a = logical_work_area(m);
  const float x = clamp_into(p.x, width, a.x, a.width);
  const float y = clamp_into(p.y, height, a.y, a.height);
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  // Rounding must not push the window's physical pixels past the area's edge.
  const auto fit = [](float v, float size, int start, int extent) {
    const long last = static_cast<long>(start) + extent - static_cast<long>(std::ceil(size));
    return static_cast<int>(std::max<long>(start, std::min(std::lround(v), last)));
  };
  return {fit(x * s, width * s, m.left, m.width), fit(y * s, height * s, m.top, m.height), s};
}

Point initial_window_position() { return initial_window_position(read_config(), list_monitors()); }

#ifndef _WIN32
std::vector<MonitorArea> list_monitors() { return {}; }
#endif

}  // namespace tarvo
