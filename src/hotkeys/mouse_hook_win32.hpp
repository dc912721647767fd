// The body of the low-level mouse hook's callback, apart from the hook, so
// that it can be timed as it runs.
#pragma once

#include <windows.h>

#include "hotkeys/mouse_buttons.hpp"

namespace tarvo {

// One mouse event: a button's press or release is decided by `buttons` with
// the modifiers held now; a bound press goes to `presses`, which the hotkey
// thread's loop takes up after the message call that ran the hook. Returns
// whether the event is swallowed. Moves and wheels pass at once. Never
// blocks, allocates, logs or calls the system beyond reading the modifiers.
bool mouse_hook_event(MouseButtons& buttons, PendingPresses& presses, WPARAM message, const MSLLHOOKSTRUCT& info);

}  // namespace tarvo
