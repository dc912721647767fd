/*
 * Holds the drawing log and the in-window tooltip that the views share. tooltip_below works in
 * physical pixels and reports its rectangle through record, which stores it in logical ones.
 */
#include "views/widgets.hpp"

#include <algorithm>

#include "views/tooltip.hpp"

namespace tarvo {

void record(ViewContext& ctx, DrawnItem item) {
  // Without a list to fill, recording costs nothing more than this test.
  if (!ctx.drawn) return;
  const float s = ctx.scale;
  // The item was taken by value, so the caller's rectangle keeps its physical pixels.
  item.min = ImVec2(item.min.x / s, item.min.y / s);
  item.max = ImVec2(item.max.x / s, item.max.y / s);
  ctx.drawn->push_back(std::move(item));
}

void tooltip_below(ViewContext& ctx, ImVec2 anchor_min, ImVec2 anchor_max, const std::string& text, WindowId id,
                   float text_size) {
  const float s = ctx.scale;
  ImFont* font = ctx.fonts ? ctx.fonts->get(text_size) : nullptr;
  if (font) ImGui::PushFont(font);
  // Measured after the font is pushed, otherwise the size would be that of the previous font.
  const ImVec2 measured = ImGui::CalcTextSize(text.c_str());
  const float pad = kTooltipPadding * s;
  // Padding and border on both sides: at scale 1, text of 50 by 11 gives 60 by 21.
  const ImVec2 size(measured.x + 2 * pad + 2 * s, measured.y + 2 * pad + 2 * s);
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImVec2 pos(anchor_min.x, anchor_max.y + kTooltipGap * s);
  // The outer max wins, so a tooltip wider than the display starts at 0 and shows its beginning.
  pos.x = std::max(0.0f, std::min(pos.x, display.x - size.x));
  pos.y = std::max(0.0f, std::min(pos.y, display.y - size.y));

  // Set before BeginTooltip, which would otherwise place the window by the mouse.
  ImGui::SetNextWindowPos(pos);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 4.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f * s);
  ImGui::PushStyleColor(ImGuiCol_PopupBg, vec(60, 60, 60));
  ImGui::PushStyleColor(ImGuiCol_Border, vec(100, 100, 100));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(240, 240, 240));
  ImGui::BeginTooltip();
  ImGui::TextUnformatted(text.c_str());
  ImGui::EndTooltip();
  ImGui::PopStyleColor(3);
  ImGui::PopStyleVar(3);
  if (font) ImGui::PopFont();
  record(ctx, DrawnItem{"tooltip", id, pos, ImVec2(pos.x + size.x, pos.y + size.y), false, std::nullopt, text,
                        text_size});
}

}  // namespace tarvo
