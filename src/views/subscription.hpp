// The user interface's event sources: the window bus stream, always, and the
// main window's events while the settings panel is open.
#pragma once

#include <memory>

#include "events/registry.hpp"
#include "runtime/runtime.hpp"
#include "views/app.hpp"

namespace tarvo {

// WINDOW_BUS: the process-wide window bus, published once by the main window
// setup. A later call keeps the earlier value and returns false.
bool set_window_bus(std::shared_ptr<WindowBus> bus);
std::shared_ptr<WindowBus> window_bus();

// The bus stream: turns every window event into a `Bus` message.
rt::Task<void> window_events(shell::Sender<Message> out);

// Identity of the bus stream and of the window-move subscription.
inline constexpr const char* kWindowEventsId = "window_events";
inline constexpr const char* kWindowMovesId = "main_window_events";

}  // namespace tarvo
