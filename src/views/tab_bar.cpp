/*
 * Builds one Dear ImGui frame: a borderless window over the whole display, the bar's rectangle,
 * the tabs in order, the ⚙ button and, while open, the settings panel. The state is only read
 * here; presses become messages appended to ctx.messages, which the caller dispatches after the
 * frame, and a hovered ⚙ leaves its tooltip text in ctx.tooltip. Layout figures are logical and
 * multiplied by ctx.scale when drawn, while record divides rectangles back to logical pixels.
 */
#include "views/tab_bar.hpp"

#include <algorithm>
#include <cmath>

#include "views/components/tab_button.hpp"
#include "views/settings/panel.hpp"
#include "views/widgets.hpp"

namespace tarvo {

namespace {

constexpr float kTabSize = 35.0f;
constexpr const char* kSettingsTooltip = "Ajustes";
constexpr const char* kNoClientsTooltip = "Esperando clientes del juego";

// ⚙ at the right end of the first row.
void settings_button(const TarvoRozu& state, float bar_width, ViewContext& ctx) {
  const float s = ctx.scale;
  const float x = bar_width - kSettingsButtonWidth;
  // Centres the button in one row's height, not in state.bar_height, so it stays on the first row
  // when the tabs wrap onto more.
  const float y = (kBarHeight - kTabSize) / 2.0f;
  ImGui::SetCursorPos(ImVec2(x * s, y * s));
  push_look(tab_look(false));
  ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 2.0f * s);
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
  ImGui::PushStyleColor(ImGuiCol_Text, vec(200, 200, 200));
  ImFont* font = ctx.fonts ? ctx.fonts->get(14.0f) : nullptr;
  if (font) ImGui::PushFont(font);
  // Dear ImGui hides the text after ## but hashes the whole label, so ▲ and ⚙ are two different
  // item IDs.
  const char* label = state.settings_open ? "\xE2\x96\xB2##settings" : "\xE2\x9A\x99##settings";  // ▲ / ⚙
  const bool pressed = ImGui::Button(label, ImVec2(kSettingsButtonWidth * s, kTabSize * s));
  if (font) ImGui::PopFont();
  // One of the four colours is the text colour pushed above; the others come from push_look, so a
  // change in what it pushes must be matched here.
  ImGui::PopStyleColor(4);
  ImGui::PopStyleVar(2);
  // The press only queues a message: the rest of this frame still draws with the old
  // settings_open.
  if (pressed) {
    ctx.messages.push_back(Message{msg::Settings{state.settings_open ? SettingsMessage{sm::CloseSettings{}}
                                                                     : SettingsMessage{sm::OpenSettings{}}}});
  }
  // These queries refer to the last submitted item, so they must come before any other widget is
  // added.
  const ImVec2 min = ImGui::GetItemRectMin();
  const ImVec2 max = ImGui::GetItemRectMax();
  if (ImGui::IsItemHovered()) {
    // A bar without tabs is ⚙ alone: its tooltip says what the bar waits for.
    ctx.tooltip = BarTooltip{state.instances.empty() ? std::string(kSettingsTooltip) + "\n" + kNoClientsTooltip
                                                     : std::string(kSettingsTooltip),
                             min, max};
  }
  record(ctx, DrawnItem{"settings", 0, min, max, false, std::nullopt,
                        state.settings_open ? "\xE2\x96\xB2" : "\xE2\x9A\x99", 14.0f});
  // The panel has a notice: a red dot at the button's top right.
  if (has_settings_notice(state)) {
    // At scale 2 the dot's centre is 10 pixels in from the right edge and 12 below the top, with a
    // radius of 7.
    const ImVec2 centre(max.x - 5.0f * s, min.y + 6.0f * s);
    ImGui::GetWindowDrawList()->AddCircleFilled(centre, 3.5f * s, rgb(230, 40, 40), 12);
    record(ctx, DrawnItem{"notice_dot", 0, ImVec2(centre.x - 3.5f * s, centre.y - 3.5f * s),
                          ImVec2(centre.x + 3.5f * s, centre.y + 3.5f * s), false, Rgb{230, 40, 40}, {}, 0});
  }
}

}  // namespace

float effective_bar_width(const TarvoRozu& state) {
  // With a panel minimum of 270, a bar 105 wide becomes 270 while the panel is open, and one 400
  // wide stays 400.
  return state.settings_open ? std::max(state.bar_width, kPanelMinWidth) : state.bar_width;
}

void view(const TarvoRozu& state, ViewContext& ctx) {
  const float s = ctx.scale;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::SetNextWindowSize(display);
  // Zero padding and borders make cursor positions equal to window pixels, which the tab and
  // button coordinates rely on.
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
  ImGui::Begin("##tarvo_rozu", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoBringToFrontOnFocus |
                   ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoFocusOnAppearing);

  const float width = effective_bar_width(state);
  ImDrawList* draw = ImGui::GetWindowDrawList();
  const ImVec2 bar_min(0, 0);
  const ImVec2 bar_max(width * s, state.bar_height * s);
  // Added to the draw list before the tabs and the button, so that they appear on top of it.
  draw->AddRectFilled(bar_min, bar_max, rgb(50, 50, 50));
  record(ctx, DrawnItem{"bar", 0, bar_min, bar_max, false, std::nullopt, {}, 0});

  // Row by row, in tab order.
  const BarLayout layout = bar_layout_of(state);
  // One index serves both lists, so the layout must hold a place for each instance, in the same
  // order.
  for (std::size_t i = 0; i < state.instances.size(); ++i) {
    tab_button(state, state.instances[i], layout.tabs[i].x, layout.tabs[i].y, ctx);
  }
  settings_button(state, width, ctx);

  if (state.settings_open) settings_panel(state, width, ctx);

  // Asked for by a second start: the whole bar outlined, so the player sees where it is.
  if (ctx.outline_bar) {
    // Whole pixels, at least 2: scale 1.25 gives round(2.5) = 3.
    const float line = std::max(2.0f, std::round(2.0f * s));
    // The foreground list is drawn over every window, so tabs cannot cover the outline.
    ImDrawList* top = ImGui::GetForegroundDrawList();
    const ImU32 colour = rgb(255, 214, 0);
    top->AddRectFilled(bar_min, ImVec2(bar_max.x, line), colour);
    top->AddRectFilled(ImVec2(0, bar_max.y - line), bar_max, colour);
    // The side strips start and end where the top and bottom strips do, so no corner is filled
    // twice.
    top->AddRectFilled(ImVec2(0, line), ImVec2(line, bar_max.y - line), colour);
    top->AddRectFilled(ImVec2(bar_max.x - line, line), ImVec2(bar_max.x, bar_max.y - line), colour);
    // record converts only the rectangle, so the border width is made logical here: 3 pixels at
    // scale 1.25 is 2.4.
    record(ctx, DrawnItem{"outline", 0, bar_min, bar_max, false, Rgb{255, 214, 0}, {}, 0, line / s});
  }

  // Pressing the bar anywhere but on a button moves the window.
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool on_bar = mouse.x >= bar_min.x && mouse.x < bar_max.x && mouse.y >= bar_min.y && mouse.y < bar_max.y;
  // Tested after all widgets were submitted, so a press on a tab or on ⚙ counts as hovered and
  // starts no drag; presses on the panel fall outside the bar's rectangle.
  if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && on_bar && !ImGui::IsAnyItemHovered()) {
    ctx.messages.push_back(Message{msg::DragWindow{}});
  }

  ImGui::End();
  ImGui::PopStyleVar(4);
}

}  // namespace tarvo
