// The user interface's event sources: the window bus stream, always, and the
// main window's events while the settings panel is open.
#pragma once

#include <memory>

#include "events/registry.hpp"
#include "runtime/runtime.hpp"
#include "views/app.hpp"

namespace tarvo {

// The bus stream: turns every window event of `bus` (the state's window bus)
// into a `Bus` message.
rt::Task<void> window_events(std::shared_ptr<WindowBus> bus, shell::Sender<Message> out);

// Identity of the bus stream and of the window-move subscription.
inline constexpr const char* kWindowEventsId = "window_events";
inline constexpr const char* kWindowMovesId = "main_window_events";

}  // namespace tarvo
