// The notification-area icon and its menu, and the Run value as the
// interface sees it. Everything here runs on the interface's thread.
#pragma once

namespace tarvo {

// Whether the program starts with Windows (the Run value names it), read
// from the registry at each call; a registry that cannot be read reads false
// (logged).
bool read_start_with_windows();

// Writes (on) or deletes (off) the Run value; the outcome is logged.
void apply_start_with_windows(bool on);

}  // namespace tarvo
