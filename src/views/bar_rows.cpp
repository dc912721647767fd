#include "views/bar_rows.hpp"

#include <algorithm>
#include <cmath>

namespace tarvo {

namespace {

float row_width(std::size_t tabs) { return kTabWidth * static_cast<float>(tabs) + kSettingsButtonWidth; }

// Whether a row of `tabs` tabs, drawn in whole physical pixels as the window
// is sized, fits in `room` physical pixels.
bool row_fits(std::size_t tabs, float scale, double room) {
  return std::ceil(static_cast<double>(row_width(tabs)) * scale) <= room;
}

}  // namespace

std::size_t bar_columns(std::size_t tabs, float available, float scale) {
  if (!(scale > 0.0f)) scale = 1.0f;
  if (!(available > 0.0f) || tabs == 0) return tabs;
  const double room = std::round(static_cast<double>(available) * scale);
  if (row_fits(tabs, scale, room)) return tabs;
  // The estimate from the logical width, then corrected by whole tabs in the
  // pixels the window really takes.
  const double guess = std::floor((room / scale - kSettingsButtonWidth) / kTabWidth);
  std::size_t columns = guess < 1.0 ? 1 : static_cast<std::size_t>(std::min(guess, static_cast<double>(tabs)));
  while (columns > 1 && !row_fits(columns, scale, room)) --columns;
  while (columns + 1 < tabs && row_fits(columns + 1, scale, room)) ++columns;
  return columns;
}

BarLayout bar_layout(std::size_t tabs, float available, float scale) {
  const std::size_t columns = bar_columns(tabs, available, scale);
  BarLayout layout;
  layout.columns = columns;
  layout.rows = columns == 0 ? 1 : (tabs + columns - 1) / columns;
  layout.width = row_width(columns);
  layout.height = kBarHeight * static_cast<float>(layout.rows);
  layout.tabs.reserve(tabs);
  for (std::size_t i = 0; i < tabs; ++i) {
    layout.tabs.push_back({kTabWidth * static_cast<float>(i % columns), kBarHeight * static_cast<float>(i / columns)});
  }
  layout.settings = {layout.width - kSettingsButtonWidth, 0.0f};
  return layout;
}

}  // namespace tarvo
