// One tab of the bar: the square button with the class picture of its game
// window, the character's colour dot and the tooltip with the name. The
// settings button shares the inactive tab's look.
#pragma once

#include <imgui.h>

#include "views/tab_bar.hpp"

namespace tarvo {

// Colours of a tab button in its three states.
struct ButtonLook {
  ImVec4 normal;
  ImVec4 hovered;
  ImVec4 pressed;
};

ButtonLook tab_look(bool active);
// Pushes the three button colours (pop them with ImGui::PopStyleColor(3)).
void push_look(const ButtonLook& look);

// Draws the tab of `tab` at `x` in the row whose top is at `row` (logical
// pixels) in the bar; a press sends TabClicked.
void tab_button(const TarvoRozu& state, const TabInstance& tab, float x, float row, ViewContext& ctx);

}  // namespace tarvo
