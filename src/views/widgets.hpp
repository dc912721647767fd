// Small drawing helpers shared by the tab bar and the settings panel.
#pragma once

#include <string>

#include <imgui.h>

#include "views/tab_bar.hpp"

namespace tarvo {

inline ImU32 rgb(int r, int g, int b, float a = 1.0f) {
  return IM_COL32(r, g, b, static_cast<int>(a * 255.0f + 0.5f));
}
inline ImU32 rgb(const Rgb& c) { return rgb(c.r, c.g, c.b); }
inline ImVec4 vec(int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); }
inline ImVec4 vec(const Rgb& c, float a = 1.0f) { return vec(c.r, c.g, c.b, a); }

// Adds a drawn item (in physical pixels) to ctx.drawn, in logical pixels.
void record(ViewContext& ctx, DrawnItem item);

// A tooltip of `text` (size `text_size`) 2 below the anchor, kept inside the
// window, in the tooltip look: text (240, 240, 240), background (60, 60, 60),
// border (100, 100, 100) of width 1, corner radius 4, padding 4.
void tooltip_below(ViewContext& ctx, ImVec2 anchor_min, ImVec2 anchor_max, const std::string& text, WindowId id,
                   float text_size);

}  // namespace tarvo
