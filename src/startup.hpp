// The program's spine: the entry routine and the startup routine that builds
// every long-lived object in a fixed order and takes it down again.
#pragma once

#include <expected>
#include <string>

namespace tarvo {

// Builds the system, runs the user interface until its window closes, and
// takes everything down. The error is the text that the entry logs.
std::expected<void, std::string> run_startup();

// The entry: logging, the startup routine, and the exit status (0 or 1).
int run_program();

}  // namespace tarvo
