/*
 * Turns a low-level mouse message into a button event, lets `MouseButtons::decide` judge it and
 * queues a bound press in `presses`. Other messages and buttons return false before any keyboard
 * state is read. The result tells the caller whether to swallow the event.
 */
#include "hotkeys/mouse_hook_win32.hpp"

#include "models/hotkey.hpp"

namespace tarvo {

bool mouse_hook_event(MouseButtons& buttons, PendingPresses& presses, WPARAM message, const MSLLHOOKSTRUCT& info) {
  MouseButtonEvent event;
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: event.button = MouseButton::Left; break;
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: event.button = MouseButton::Right; break;
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: event.button = MouseButton::Middle; break;
    case WM_XBUTTONDOWN: case WM_XBUTTONUP:
      // Both side buttons share these messages; the high word of mouseData tells them apart.
      event.button = HIWORD(info.mouseData) == XBUTTON1   ? MouseButton::Side1
                     : HIWORD(info.mouseData) == XBUTTON2 ? MouseButton::Side2
                                                          : MouseButton::Other;
      break;
    default: return false;
  }
  // Left, right and unknown buttons always pass: no need to read the modifiers.
  if (event.button == MouseButton::Left || event.button == MouseButton::Right || event.button == MouseButton::Other) {
    return false;
  }
  event.down = message == WM_MBUTTONDOWN || message == WM_XBUTTONDOWN;
  std::uint32_t modifiers = 0;
  // The high bit means the key is down at this moment; VK_MENU is Alt.
  if (GetAsyncKeyState(VK_MENU) & 0x8000) modifiers |= ModAlt;
  if (GetAsyncKeyState(VK_CONTROL) & 0x8000) modifiers |= ModControl;
  if (GetAsyncKeyState(VK_SHIFT) & 0x8000) modifiers |= ModShift;
  const MouseVerdict verdict = buttons.decide(event, modifiers, /*paused=*/false);
  // A release has no `press`, so one click queues at most one entry.
  if (verdict.press) presses.push({*verdict.press, verdict.virtual_key});
  return verdict.swallow;
}

}  // namespace tarvo
