// The main window: a borderless, always-on-top tool window with the tab bar,
// run on the calling (main) thread until it closes.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "events/registry.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

// Runs the user interface until its window closes. The error is the toolkit's
// error in its diagnostic form.
std::expected<void, std::string> run_ui(std::shared_ptr<WindowBus> bus, rt::Runtime& runtime);

// Tells a player who started the program why no window appeared: a message
// box with the reason, shown until dismissed.
void show_ui_failure(const std::string& reason);

}  // namespace tarvo
