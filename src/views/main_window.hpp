// The main window: a borderless, always-on-top tool window with the tab bar.
//
// Threads: the window belongs to the thread that calls run_ui, the main
// thread. That thread creates it, runs its message loop and draws every frame
// until the window closes, and every window operation the interface asks for
// runs there; debug builds check it. Other threads reach the interface only by
// sending it messages, which wake the loop.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "events/registry.hpp"
#include "models/config_store.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"
#include "hotkeys/commands.hpp"
#include "views/settings/services.hpp"

namespace tarvo {

// Creates the window and runs the user interface on the calling thread until
// the window closes. `windows` brings a clicked tab's client forward,
// `config` (the run's configuration, read and changed by the interface)
// outlives the window, and `reload_hotkeys` re-registers the hotkeys after a
// save. `pause_hotkeys` releases the keys while a hotkey field of the panel
// has the keyboard (and the bar is in front), and brings them back. `connect_bar` hands the hotkey thread where to report the window in
// front and the show/hide key (the window's own inbox), and empty signals
// before the window goes. `set_bar_hidden` tells the hotkey thread that the
// bar was shown or hidden otherwise than by its key (a second start, the
// notification-area icon). The error is the toolkit's error in its diagnostic
// form.
std::expected<void, std::string> run_ui(std::shared_ptr<WindowBus> bus, rt::Runtime& runtime,
                                        std::shared_ptr<WindowSystem> windows, ConfigStore& config,
                                        HotkeyReloadFn reload_hotkeys,
                                        std::function<void(BarSignals)> connect_bar = {},
                                        std::function<void(bool)> pause_hotkeys = {},
                                        std::function<void(bool)> set_bar_hidden = {});

// Asks the bar of the copy already running to show itself: shown again if
// hidden, raised and outlined for about a second, without taking the focus.
void show_running_bar();

// Tells a player who started the program why no window appeared: a message
// box with the reason, shown until dismissed.
void show_ui_failure(const std::string& reason);

}  // namespace tarvo
