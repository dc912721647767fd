#include "hotkeys/mouse_hook_watch.hpp"

namespace tarvo {

bool hook_missed_input(const MouseHookLook& before, const MouseHookLook& now) {
  // The last input's tick is compared for change, not order: the system does
  // not promise that it grows (SendInput brings its own tick).
  const bool cursor_moved = now.cursor_x != before.cursor_x || now.cursor_y != before.cursor_y;
  return !now.hook_called && cursor_moved && now.last_input != before.last_input;
}

void MouseHookWatch::installed(const MouseHookLook& look, bool after_removal) {
  last_ = look;
  armed_ = !after_removal;
}

std::uint32_t MouseHookWatch::until_next(std::uint32_t tick) const {
  const std::uint32_t due = last_.tick + kLookEveryMs;
  return tick_after(due, tick) ? due - tick : 0;
}

bool MouseHookWatch::removed(const MouseHookLook& look) {
  const bool gone = armed_ && hook_missed_input(last_, look);
  if (look.hook_called) armed_ = true;
  last_ = look;
  return gone;
}

}  // namespace tarvo
