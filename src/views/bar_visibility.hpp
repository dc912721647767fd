// Whether the bar is on the screen: the show/hide key, the settings panel,
// and the option that hides the bar while another program is in front.
#pragma once

#include <optional>

namespace tarvo {

struct BarVisibility {
  bool hide_outside_game = false;     // hide_when_not_in_game
  std::optional<bool> game_in_front;  // as last reported; unknown until then
  bool hidden_by_key = false;         // the show/hide key hid the bar
  bool panel_open = false;
};

// Hidden by the key, whatever else holds; otherwise shown while the panel is
// open, without the option, or while a game window or the bar itself is in
// front (or nothing has been reported yet).
inline bool bar_shown(const BarVisibility& v) {
  if (v.hidden_by_key) return false;
  if (v.panel_open || !v.hide_outside_game) return true;
  return v.game_in_front.value_or(true);
}

}  // namespace tarvo
