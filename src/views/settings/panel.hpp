// The settings panel under the tab bar: the tab order, the position with its
// drag handle, the three hotkeys, a colour per character, the error line and
// Guardar, Cancelar and "Salir", "Más opciones", the version. Pure layout:
// every control sends a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "views/tab_bar.hpp"

namespace tarvo {

// Draws the panel below the bar, `width` logical pixels wide, down to the
// bottom of the window; below the bar it scrolls when the window is shorter
// than the panel. Esc sends CloseSettings. Drawn items: "panel", "notice",
// "label", "input" (text: order, x, y, next, back, exit), "handle", "tooltip",
// "marker", "name", "swatch" (id: the colour value, 0 for ×; text: the name),
// "empty", "error", "button", "reason" (under a field whose key is not
// active), "question" (a save that asks), "more", "switch", "version", and
// "scroll" while the body scrolls.
void settings_panel(const TarvoRozu& state, float width, ViewContext& ctx);

// The name a swatch's tooltip gives its colour value (0: no colour).
std::string colour_name(std::uint8_t value);

// The names of the colour block: the tabs' character names in tab order, each once.
std::vector<std::string> colour_names(const std::vector<TabInstance>& instances);

}  // namespace tarvo
