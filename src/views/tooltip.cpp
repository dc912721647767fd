/*
 * Measures a tooltip and paints it into a pixel surface without a Dear ImGui window. The caller
 * sizes the surface with tooltip_size, then draw_tooltip builds a private draw list and rasterises
 * it; both take their padding from padding_of, so the text lands where it was measured.
 */
#include "views/tooltip.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace tarvo {

namespace {

// Never below one pixel: scale 0.4 rounds to 0 and is raised to 1, and 1.5 gives 2.
int border_of(float scale) { return std::max(1, static_cast<int>(std::round(scale))); }
int padding_of(float scale) { return static_cast<int>(std::round(kTooltipPadding * scale)); }

ImVec2 text_size(const std::string& text, const ImFont& font) {
  // A wrap width of 0 turns wrapping off, so only '\n' starts a new line.
  return font.CalcTextSizeA(font.FontSize, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

}  // namespace

int tooltip_gap(float scale) { return static_cast<int>(std::round(kTooltipGap * scale)); }

TooltipSize tooltip_size(const std::string& text, const ImFont& font, float scale) {
  const ImVec2 measured = text_size(text, font);
  const int pad = padding_of(scale);
  // Rounded up so no glyph edge is cut: text 40.2 wide at scale 1.5 gives 41 + 2 * 6 = 53. The
  // border lies inside the padding and adds nothing.
  return {static_cast<int>(std::ceil(measured.x)) + 2 * pad, static_cast<int>(std::ceil(measured.y)) + 2 * pad};
}

void draw_tooltip(const raster::Surface& target, const std::string& text, const ImFont& font, float scale) {
  const auto w = static_cast<float>(target.width);
  const auto h = static_cast<float>(target.height);
  const auto border = static_cast<float>(border_of(scale));
  const auto pad = static_cast<float>(padding_of(scale));

  ImDrawList list(ImGui::GetDrawListSharedData());
  // A fresh list has no draw command; this adds the first one, which the pushes below rely on.
  list._ResetForNewFrame();
  list.PushClipRect(ImVec2(0, 0), ImVec2(w, h));
  list.PushTextureID(font.ContainerAtlas->TexID);
  list.AddRectFilled(ImVec2(0, 0), ImVec2(w, h), IM_COL32(100, 100, 100, 255));
  // Covers all but a rim of the first rectangle, and that rim is the border.
  list.AddRectFilled(ImVec2(border, border), ImVec2(w - border, h - border), IM_COL32(60, 60, 60, 255));
  list.AddText(&font, font.FontSize, ImVec2(pad, pad), IM_COL32(240, 240, 240, 255), text.data(),
               text.data() + text.size());

  // The draw data only points at the local list, so rendering must finish before this function
  // returns.
  ImDrawList* lists[] = {&list};
  ImDrawData data;
  data.Valid = true;
  data.CmdLists = lists;
  data.CmdListsCount = 1;
  data.TotalVtxCount = list.VtxBuffer.Size;
  data.TotalIdxCount = list.IdxBuffer.Size;
  data.DisplayPos = ImVec2(0, 0);
  data.DisplaySize = ImVec2(w, h);
  data.FramebufferScale = ImVec2(1, 1);
  raster::fill(target, raster::pixel(60, 60, 60));
  raster::render(data, target);
}

}  // namespace tarvo
