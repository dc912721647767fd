// What the process finds around it: its environment variables and the user's
// local application-data folder. One implementation per platform
// (environment_win32.cpp, environment_posix.cpp).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::env {

// The variable's value as UTF-8, or nothing when it is not set. On Windows a
// value that is not valid Unicode (an unpaired surrogate) counts as not set.
// `name` is ASCII.
std::optional<std::string> get(std::string_view name);

// The user's local application-data folder (Windows: the LocalAppData known
// folder; elsewhere $XDG_DATA_HOME, or ~/.local/share), or nothing when it is
// unavailable.
std::optional<std::filesystem::path> local_data_folder();

}  // namespace tarvo::env
