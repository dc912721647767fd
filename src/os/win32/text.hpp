// Text conversions between UTF-16 (Win32) and UTF-8 (everything else), and the
// text forms of operating-system errors.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tarvo::win32 {

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view text);
// UTF-8 to UTF-16; malformed sequences become U+FFFD.
std::wstring to_wide(std::string_view text);

// The system's message for an error code, without the trailing line break
// ("Access is denied."); "Unknown error" plus the code when there is none.
std::string os_error_message(DWORD code);
// The display form of an I/O error: "Access is denied. (os error 5)".
std::string os_error_text(DWORD code);
// The diagnostic form: Os { code: 5, message: "Access is denied." }
std::string os_error_diag(DWORD code);

}  // namespace tarvo::win32
