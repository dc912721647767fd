// The program's single definition of a game client process, decided by its
// executable's image path. Pure, thread-safe, callable from hook callbacks:
// the listing, the hooks and the window in front all ask this one rule.
#pragma once

#include <string_view>

namespace tarvo {

// The file name every game client runs from.
inline constexpr std::string_view kGameExecutable = "Tarvo.exe";

// True when the last component of `image_path` (UTF-8; after the last '\' or
// '/') is "Tarvo.exe" in any letter case, as Windows compares file names: a
// client started as TARVO.EXE is one; "NotTarvo.exe", "Tarvo.exe.bak" and a
// program inside a folder named "Tarvo.exe" are not. Never allocates.
bool is_game_image_path(std::string_view image_path) noexcept;

}  // namespace tarvo
