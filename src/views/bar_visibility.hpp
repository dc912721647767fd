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
  // The player asked to see the bar (the notification-area icon, a second
  // start) while another program was in front: it stays until a game window
  // comes to the front, from where the option rules again.
  bool shown_on_request = false;
};

// Hidden by the key, whatever else holds; otherwise shown while the panel is
// open, without the option, on the player's request, or while a game window
// or the bar itself is in front (or nothing has been reported yet).
inline bool bar_shown(const BarVisibility& v) {
  if (v.hidden_by_key) return false;
  if (v.panel_open || !v.hide_outside_game || v.shown_on_request) return true;
  return v.game_in_front.value_or(true);
}

// A report of what is in front: a game window in front ends a request to see
// the bar (the option decides again when the player leaves the game).
inline void note_front(BarVisibility& v, bool game_in_front) {
  v.game_in_front = game_in_front;
  if (game_in_front) v.shown_on_request = false;
}

// The player asked to see the bar: shown, whatever hid it (the key's state too).
inline void show_on_request(BarVisibility& v) {
  v.hidden_by_key = false;
  v.shown_on_request = true;
}

// The player hid the bar otherwise than by its key: hidden as by the key, so
// the key brings it back.
inline void hide_on_request(BarVisibility& v) {
  v.hidden_by_key = true;
  v.shown_on_request = false;
}

}  // namespace tarvo
