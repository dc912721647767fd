// The bar's tooltips (a tab's name and what its marks mean, ⚙'s) are drawn in
// a window of their own, outside the bar: the view says which tooltip the
// pointer asks for, the host draws it with the bar's fonts and rasteriser and
// places it (views/tooltip_placement).
#pragma once

#include <string>

#include <imgui.h>

#include "views/raster.hpp"

namespace tarvo {

// The text size of the bar's tooltips.
inline constexpr float kBarTooltipTextSize = 11.0f;
// Every tooltip's inner padding and its gap to what it describes, in logical
// pixels (the panel's tooltips, drawn inside its window, look the same).
inline constexpr float kTooltipPadding = 4.0f;
inline constexpr float kTooltipGap = 2.0f;

// A tooltip the view asks for this frame: its lines ('\n' between them) and
// the hovered item's rectangle in the bar window's client area, in physical
// pixels (the view's own coordinates).
struct BarTooltip {
  std::string text;
  ImVec2 min;
  ImVec2 max;
  friend bool operator==(const BarTooltip& a, const BarTooltip& b) {
    return a.text == b.text && a.min.x == b.min.x && a.min.y == b.min.y && a.max.x == b.max.x &&
           a.max.y == b.max.y;
  }
};

// The gap between the tooltip and the bar, at a scale (physical pixels).
int tooltip_gap(float scale);

// The tooltip's size in physical pixels for `text` in `font` (at the size the
// font was loaded with) at a scale: the text, 4 logical pixels of padding on
// every side, within a 1-pixel border (scaled).
struct TooltipSize {
  int width = 0;
  int height = 0;
};
TooltipSize tooltip_size(const std::string& text, const ImFont& font, float scale);

// Draws the tooltip into `target` (sized as tooltip_size says): text (240, 240,
// 240) on (60, 60, 60), border (100, 100, 100). Needs the current Dear ImGui
// context (its shared draw data) after a NewFrame, with the font's atlas
// bound to a rasteriser texture.
void draw_tooltip(const raster::Surface& target, const std::string& text, const ImFont& font, float scale);

}  // namespace tarvo
