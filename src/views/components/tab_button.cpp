#include "views/components/tab_button.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "views/widgets.hpp"

namespace tarvo {

namespace {
constexpr float kTabSize = 35.0f;
// The attention mark's sides along the tab's top and left edges.
constexpr float kAttentionCorner = 13.0f;
constexpr Rgb kAttentionColor{255, 200, 0};
// The mark of a client run as administrator: the same corner, top right, in
// the blue of the system's administrator shield.
constexpr Rgb kElevatedColor{30, 110, 230};
}  // namespace

ButtonLook tab_look(bool active) {
  if (active) return {vec(70, 100, 140), vec(80, 120, 160), vec(80, 120, 160)};
  return {vec(50, 50, 50), vec(50, 50, 50), vec(50, 50, 50)};
}

void push_look(const ButtonLook& look) {
  ImGui::PushStyleColor(ImGuiCol_Button, look.normal);
  ImGui::PushStyleColor(ImGuiCol_ButtonHovered, look.hovered);
  ImGui::PushStyleColor(ImGuiCol_ButtonActive, look.pressed);
}

void tab_button(const TarvoRozu& state, const TabInstance& tab, float x, float row, ViewContext& ctx) {
  const float s = ctx.scale;
  const float y = row + (kBarHeight - kTabSize) / 2.0f;
  ImGui::PushID(static_cast<int>(tab.id));
  ImGui::SetCursorPos(ImVec2(x * s, y * s));

  const Image& image = tab_image(tab.title);
  const ImTextureID texture = ctx.textures ? ctx.textures->texture_for(image) : ImTextureID{};
  push_look(tab_look(tab.active));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  const bool pressed =
      ImGui::ImageButton(texture, ImVec2(kTabSize * s, kTabSize * s), ImVec2(0, 0), ImVec2(1, 1), 0);
  ImGui::PopStyleVar(2);
  ImGui::PopStyleColor(3);
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  const bool hovered = ImGui::IsItemHovered();
  if (pressed) ctx.messages.push_back(Message{msg::TabClicked{tab.id}});

  ImDrawList* draw = ImGui::GetWindowDrawList();
  // The lit tab: 2 pixels of white with a dark line inside, which stand out on
  // every class picture, at 100 % and scaled with the display.
  if (tab.active) {
    const float line = std::max(2.0f, std::round(2.0f * s));
    const float inner = std::max(1.0f, std::round(s));
    draw->AddRectFilled(min, ImVec2(max.x, min.y + line), rgb(255, 255, 255));
    draw->AddRectFilled(ImVec2(min.x, max.y - line), max, rgb(255, 255, 255));
    draw->AddRectFilled(ImVec2(min.x, min.y + line), ImVec2(min.x + line, max.y - line), rgb(255, 255, 255));
    draw->AddRectFilled(ImVec2(max.x - line, min.y + line), ImVec2(max.x, max.y - line), rgb(255, 255, 255));
    draw->AddRect(ImVec2(min.x + line, min.y + line), ImVec2(max.x - line, max.y - line), rgb(20, 20, 20), 0, 0,
                  inner);
  }
  record(ctx, DrawnItem{"tab", tab.id, min, max, tab.active, std::nullopt, image.key, 0});

  // The attention mark: a yellow corner, top left, edged in dark so that it
  // stands out on every class picture and on the lit tab's outline alike.
  const auto mark = state.attention.find(tab.id);
  if (mark != state.attention.end()) {
    const float side = kAttentionCorner * s;
    const ImVec2 top(min.x + side, min.y);
    const ImVec2 left(min.x, min.y + side);
    draw->AddTriangleFilled(min, top, left, rgb(kAttentionColor));
    draw->AddLine(top, left, rgb(20, 20, 20), std::max(1.0f, std::round(s)));
    record(ctx, DrawnItem{"attention", tab.id, min, ImVec2(min.x + side, min.y + side), false, kAttentionColor, {}, 0});
  }

  // The elevation mark: a blue corner, top right, edged like the attention mark.
  const auto level = state.elevation.find(tab.id);
  const bool elevated = level != state.elevation.end() && level->second.elevated;
  if (elevated) {
    const float side = kAttentionCorner * s;
    const ImVec2 corner(max.x, min.y);
    const ImVec2 top(max.x - side, min.y);
    const ImVec2 right(max.x, min.y + side);
    draw->AddTriangleFilled(top, corner, right, rgb(kElevatedColor));
    draw->AddLine(top, right, rgb(20, 20, 20), std::max(1.0f, std::round(s)));
    record(ctx, DrawnItem{"elevated", tab.id, top, ImVec2(max.x, min.y + side), false, kElevatedColor, {}, 0});
  }

  // The colour dot, bottom right, for a named character with a colour.
  if (tab.char_name) {
    const auto it = state.character_colors.find(*tab.char_name);
    const auto color = it == state.character_colors.end() ? std::nullopt : palette_color(it->second);
    if (color) {
      const ImVec2 dot_max(max.x - 1.0f * s, max.y - 1.0f * s);
      const ImVec2 dot_min(dot_max.x - 8.0f * s, dot_max.y - 8.0f * s);
      const ImVec2 centre((dot_min.x + dot_max.x) / 2, (dot_min.y + dot_max.y) / 2);
      draw->AddCircleFilled(centre, 4.0f * s, rgb(*color), 16);
      draw->AddCircle(centre, 4.0f * s - 0.5f * s, rgb(255, 255, 255), 16, 1.0f * s);
      record(ctx, DrawnItem{"dot", tab.id, dot_min, dot_max, false, color, {}, 0});
    }
  }

  if (hovered) {
    std::string text = tab.char_name ? *tab.char_name : tab.title;
    if (mark != state.attention.end()) {
      text += mark->second == AttentionReason::Flashed ? "\nPidi\xC3\xB3 atenci\xC3\xB3n"
                                                      : "\nWindows no lo dej\xC3\xB3 pasar al frente";
    }
    if (elevated) {
      text += '\n';
      text += level->second.tooltip;
    }
    ctx.tooltip = BarTooltip{std::move(text), min, max};
  }
  ImGui::PopID();
}

}  // namespace tarvo
