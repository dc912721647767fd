#include "views/window_position.hpp"

#include <algorithm>

#include "lib.hpp"

namespace tarvo {

Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors) {
  if (config.x && config.y) return {static_cast<float>(*config.x), static_cast<float>(*config.y)};
  std::stable_sort(monitors.begin(), monitors.end(), [](const MonitorArea& a, const MonitorArea& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
  if (monitors.empty()) return {100.0f, 100.0f};
  auto chosen = std::find_if(monitors.begin(), monitors.end(), [](const MonitorArea& m) { return m.primary; });
  const MonitorArea& m = chosen == monitors.end() ? monitors.front() : *chosen;
  const float width = static_cast<float>(m.width);
  const float height = static_cast<float>(m.height);
  const float x = static_cast<float>(m.left) + (width - 35.0f * static_cast<float>(config.accounts)) / 2.0f;
  const float y = static_cast<float>(m.top) + height - 35.0f - 0.2f * height;
  return {x, y};
}

Point initial_window_position() { return initial_window_position(read_config(), list_monitors()); }

#ifndef _WIN32
std::vector<MonitorArea> list_monitors() { return {}; }
#endif

}  // namespace tarvo
