// Starting with Windows: a value under the current user's Run key that names
// this program. The registry is the one place that says whether the program
// starts with Windows (nothing of it goes to config.json): each question
// reads it anew.
#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace tarvo {

// The value's name under HKCU\Software\Microsoft\Windows\CurrentVersion\Run.
inline constexpr std::wstring_view kRunValueName = L"Tarvo Zozu";

// The value's text for the program at `program_path`: the path in double
// quotes, so a path with spaces names one program.
std::wstring run_value_for(std::wstring_view program_path);

// The program a Run value's text starts: the quoted part of a quoted text
// (what follows it is the program's arguments), else the whole text; spaces
// around it left out.
std::wstring_view run_value_program(std::wstring_view value);

#ifdef _WIN32
// Whether the Run value names this program where it is now (a value left by
// a copy in another folder does not). No key or no value: false.
std::expected<bool, std::string> starts_with_windows();

// On: writes the Run value for this program where it is now (a moved program
// puts its new place in). Off: deletes the value (none: nothing to do).
// Each failure names the call and the system's reason.
std::expected<void, std::string> set_start_with_windows(bool on);
#endif

}  // namespace tarvo
