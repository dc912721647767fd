// The hotkey thread's watch over its low-level mouse hook. Windows removes
// such a hook without a word once a call to it has taken longer than the
// system allows (at most a second), and the hook's owner is never told: the
// loop looks now and then at what the system says about the input and the
// cursor, and the rules here decide from two such looks whether the hook is
// gone. Pure: the looks are handed in.
#pragma once

#include <cstdint>

namespace tarvo {

// Ticks in milliseconds that wrap every 49.7 days (GetTickCount): `a` is
// later than `b` when it lies less than half the range ahead of it.
constexpr bool tick_after(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

// One look at the mouse hook.
struct MouseHookLook {
  std::uint32_t tick = 0;        // when it was taken
  std::uint32_t last_input = 0;  // the tick of the session's last input, keyboard or mouse (GetLastInputInfo)
  std::int32_t cursor_x = 0;
  std::int32_t cursor_y = 0;
  bool hook_called = false;  // the hook was called since the look before
};

// Pure: between the looks `before` and `now` the cursor moved and new input
// arrived, yet the hook was never called: the input passed it by. Keyboard
// input alone leaves the cursor where it was; a program that moves the
// cursor makes no input. The hook runs on the looking thread, so a look never
// falls between the system's noting an input and its call to the hook ending
// (the cursor moves only once the hooks have let the input through).
bool hook_missed_input(const MouseHookLook& before, const MouseHookLook& now);

class MouseHookWatch {
 public:
  static constexpr std::uint32_t kLookEveryMs = 1000;

  // A hook was just installed, at `look`. A first one is judged from the
  // next look on; one put back after a removal only once it has been called,
  // so that input no hook of this program is shown (a window of a higher
  // integrity level under the pointer) warns once, not at every look.
  void installed(const MouseHookLook& look, bool after_removal);

  // Milliseconds from `tick` until the next look is due (0: now).
  std::uint32_t until_next(std::uint32_t tick) const;

  // Takes the next look: true when the hook is judged removed (the caller
  // installs it again and says so with installed()).
  bool removed(const MouseHookLook& look);

 private:
  MouseHookLook last_;
  bool armed_ = false;  // the hook may be judged
};

}  // namespace tarvo
