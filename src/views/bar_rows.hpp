// The bar's rows: the tabs in a row as long as the work area of the bar's
// monitor lets them, then in further rows under it, with ⚙ at the end of the
// first row. Logical pixels throughout; the scale only decides whether a row
// fits in the whole physical pixels of the work area.
#pragma once

#include <cstddef>
#include <vector>

namespace tarvo {

inline constexpr float kTabWidth = 35.0f;
inline constexpr float kSettingsButtonWidth = 24.5f;
// The height of one row of tabs.
inline constexpr float kBarHeight = 37.0f;

// The top-left corner of a row's slot, in logical pixels from the bar's own.
struct BarSpot {
  float x = 0;
  float y = 0;
  friend bool operator==(const BarSpot&, const BarSpot&) = default;
};

struct BarLayout {
  std::size_t columns = 0;  // tabs in a full row
  std::size_t rows = 1;
  float width = kSettingsButtonWidth;
  float height = kBarHeight;
  std::vector<BarSpot> tabs;  // one slot per tab, in tab order: row by row, left to right
  BarSpot settings;           // ⚙, at the end of the first row
};

// Pure: `tabs` tabs in a work area `available` logical pixels wide at
// `scale`. One row while its physical pixels fit the area's; otherwise as many
// tabs in each row as fit beside ⚙, at least one. An available width of 0
// (not known yet) keeps one row.
BarLayout bar_layout(std::size_t tabs, float available, float scale);
// The same rule's tabs in a full row (0 without tabs).
std::size_t bar_columns(std::size_t tabs, float available, float scale);

}  // namespace tarvo
