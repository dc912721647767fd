/*
 * Converts window positions between physical pixels and logical coordinates, and fits windows into
 * a monitor's work area. In logical coordinates a monitor keeps its physical left and top, while
 * its width and height are divided by its scale. place_on_screen() goes from logical to physical
 * and logical_window_position() goes back; settled_window() and resized_window() stay in pixels.
 * The public functions that take a monitor list accept an empty one. Returned MonitorArea pointers
 * point into the caller's list and last no longer than it does.
 */
#include "views/window_position.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "views/bar_rows.hpp"

namespace tarvo {

namespace {

// A scale of zero or less counts as 1, so callers can divide by the result.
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
  // The far edges are excluded. A monitor at 0, 1920 pixels wide with scale 1.5, holds x from 0 up
  // to but not including 1280; if its neighbour starts at 1920, the stretch between belongs to
  // neither.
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
  // The start wins over the far edge: size 500 in an extent of 400 from 0 gives -100, then 0, so
  // an oversized window begins at the area's start.
  return std::max(start, std::min(v, start + extent - size));
}

}  // namespace

LogicalRect logical_work_area(const MonitorArea& m) {
  const float s = scale_of(m);
  return {static_cast<float>(m.left), static_cast<float>(m.top), static_cast<float>(m.width) / s,
          static_cast<float>(m.height) / s};
}

Point initial_window_position(const Config& config, std::vector<MonitorArea> monitors) {
  // One stored coordinate alone is ignored. A stored pair is returned as it is, without being
  // fitted to a monitor.
  if (config.x && config.y) return {static_cast<float>(*config.x), static_cast<float>(*config.y)};
  if (monitors.empty()) return {100.0f, 100.0f};
  const MonitorArea& home = home_monitor(monitors);
  const LogicalRect area = logical_work_area(home);
  // The tabs of one row: all of them while they fit.
  const std::size_t row = bar_columns(config.accounts, area.width, scale_of(home));
  const float x = area.x + (area.width - kTabWidth * static_cast<float>(row)) / 2.0f;
  const float y = area.y + area.height - 35.0f - 0.2f * area.height;
  return {x, y};
}

const MonitorArea* monitor_for(Point p, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return nullptr;
  const MonitorArea* holding = monitor_holding(p, monitors);
  return holding ? holding : &home_monitor(monitors);
}

Placement place_on_screen(Point p, float width, float height, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return {static_cast<int>(std::lround(p.x)), static_cast<int>(std::lround(p.y)), 1.0f};
  const MonitorArea& m = *monitor_for(p, monitors);
  const LogicalRect a = logical_work_area(m);
  // Fitted in logical units first; then only the offset from the monitor's corner is scaled: x
  // 2020 on a monitor at 1920 with scale 1.5 becomes 1920 + 100 * 1.5 = 2070.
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

Point logical_window_position(int x, int y, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return {static_cast<float>(x), static_cast<float>(y)};
  const MonitorArea* m = nullptr;
  long long best = std::numeric_limits<long long>::max();
  for (const MonitorArea& c : monitors) {
    const long long dx = pixels_away(x, c.left, c.width);
    const long long dy = pixels_away(y, c.top, c.height);
    // A monitor that holds the pixel scores 0; on a tie the earlier one in the list stays.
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
    // On a monitor at 0, 1920 pixels wide with scale 2, pixel 1919 becomes 959.5, which would
    // round to 960, the first x outside; the limit makes it 959.
    return std::max(start, std::min(v, start + extent - 1.0f));
  };
  return {inside(a.x + (static_cast<float>(x) - a.x) / s, a.x, a.width),
          inside(a.y + (static_cast<float>(y) - a.y) / s, a.y, a.height)};
}

Point stored_window_position(int x, int y, const std::vector<MonitorArea>& monitors) {
  const Point p = logical_window_position(x, y, monitors);
  return {std::round(p.x), std::round(p.y)};
}

const MonitorArea* monitor_holding_most(const PhysicalRect& w, const std::vector<MonitorArea>& monitors) {
  if (monitors.empty()) return nullptr;
  const auto overlap = [](long long start, long long extent, long long m_start, long long m_extent) {
    return std::max(0LL, std::min(start + extent, m_start + m_extent) - std::max(start, m_start));
  };
  const MonitorArea* most = nullptr;
  long long most_area = 0;
  for (const MonitorArea& m : monitors) {
    const long long area = overlap(w.x, w.width, m.left, m.width) * overlap(w.y, w.height, m.top, m.height);
    if (area > most_area) {
      most = &m;
      most_area = area;
    }
  }
  // With no overlap at all, the monitor nearest to the window's top-left corner is taken instead.
  if (most) return most;
  long long best = std::numeric_limits<long long>::max();
  for (const MonitorArea& m : monitors) {
    const long long dx = pixels_away(w.x, m.left, m.width);
    const long long dy = pixels_away(w.y, m.top, m.height);
    if (dx * dx + dy * dy < best) {
      most = &m;
      best = dx * dx + dy * dy;
    }
  }
  return most;
}

PhysicalRect settled_window(const PhysicalRect& w, const std::vector<MonitorArea>& monitors) {
  const MonitorArea* m = monitor_holding_most(w, monitors);
  if (!m) return w;
  const auto clamp = [](int v, int size, int start, int extent) {
    // Moves the window but keeps its size: x 1800 with width 300 on an area from 0 to 1920 becomes
    // 1620. A window larger than the area goes to its start.
    return static_cast<int>(std::max<long long>(start, std::min<long long>(v, static_cast<long long>(start) + extent - size)));
  };
  return {clamp(w.x, w.width, m->left, m->width), clamp(w.y, w.height, m->top, m->height), w.width, w.height};
}

PhysicalRect resized_window(const WindowResize& r, bool moving, const std::vector<MonitorArea>& monitors) {
  const float scale = r.scale > 0.0f ? r.scale : 1.0f;
  const auto pixels = [scale](float v) { return std::max(1, static_cast<int>(std::ceil(v * scale))); };
  PhysicalRect window{r.x, r.y, pixels(r.width), pixels(r.height)};
  if (const MonitorArea* m = monitor_holding_most(window, monitors)) {
    // A hair under the area, so the size in pixels cannot round past it.
    window.height = std::min(window.height, pixels(std::min(r.height, (static_cast<float>(m->height) - 0.05f) / scale)));
  }
  // During a move the position stays as given. Otherwise it is settled with the height already
  // capped, so the bottom edge fits too; the width is not capped.
  return moving ? window : settled_window(window, monitors);
}

#ifndef _WIN32
// Here the list is empty, so callers get the fallbacks, such as scale 1 in place_on_screen().
std::vector<MonitorArea> list_monitors() { return {}; }
#endif

}  // namespace tarvo
