// The Win32 side of window observation: the window-event hooks with their
// callback, the thread that owns them, and whether this is Wine.
#pragma once

#include <memory>

#include "observers/windows_observer.hpp"
#include "os/win32/message_thread.hpp"

namespace tarvo {

// Hooks are installed on `thread`, which pumps their reports; the watchdog's
// reinstallation runs there too. The user interface's thread never sees them.
// Their reports work on `globals`, the same state the observer is given; one
// hook thread serves one such state.
std::shared_ptr<HookPlatform> make_win32_hook_platform(std::shared_ptr<win32::MessageThread> thread,
                                                      hooks::HookGlobals& globals = hooks::hook_globals());

// What the hook callback reads from the desktop (titles, processes).
std::unique_ptr<hooks::HookOs> make_win32_hook_os();

// True under Wine (ntdll exports wine_get_version).
bool running_under_wine();

}  // namespace tarvo
