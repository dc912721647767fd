// The program's single definition of a game window title and of the character
// name a title carries. Pure, thread-safe, callable from hook callbacks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

// True when the title belongs to a game client window. Never allocates.
bool is_tarvo_title(std::string_view title) noexcept;

// The character name in the title, or nothing.
std::optional<std::string> extract_char_name(std::string_view title);

}  // namespace tarvo
