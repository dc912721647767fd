// The Win32 side of window observation: the window-event hooks with their
// callback, the thread that owns them, and whether this is Wine.
#pragma once

#include <memory>

#include "observers/windows_observer.hpp"
#include "system/win32/ui_thread.hpp"

namespace tarvo {

// Hooks are installed on the calling thread; `ui` runs work on that same
// thread (the watchdog's reinstallation).
std::shared_ptr<HookPlatform> make_win32_hook_platform(std::shared_ptr<win32::UiThread> ui);

// What the hook callback reads from the desktop (titles, processes).
std::unique_ptr<hooks::HookOs> make_win32_hook_os();

// True under Wine (ntdll exports wine_get_version).
bool running_under_wine();

}  // namespace tarvo
