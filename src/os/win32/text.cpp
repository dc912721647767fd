/*
 * Converts text between UTF-16 and UTF-8 and turns Windows error codes into text. Both decorated
 * error forms build on the plain message, which is trimmed and never empty.
 */
#include "os/win32/text.hpp"

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/unicode.hpp"

namespace tarvo::win32 {

std::string to_utf8(std::wstring_view text) { return text::utf16_to_utf8(text); }

std::wstring to_wide(std::string_view text) {
  if (text.empty()) return {};
  // MultiByteToWideChar without MB_ERR_INVALID_CHARS replaces malformed input with U+FFFD.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  // The first call only measures. The length is passed explicitly, so n counts no terminating null
  // and matches the string's size.
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

std::string os_error_message(DWORD code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, hence the cast of &buffer
  // and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 as they are, since no
  // arguments are given.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                 nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::string message;
  if (n > 0 && buffer != nullptr) {
    message = to_utf8(std::wstring_view(buffer, n));
  }
  if (buffer != nullptr) LocalFree(buffer);
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
    message.pop_back();
  }
  if (message.empty()) message = fmt::format("Unknown error {}", code);
  return message;
}

std::string os_error_text(DWORD code) { return fmt::format("{} (os error {})", os_error_message(code), code); }

std::string os_error_diag(DWORD code) {
  return fmt::format("Os {{ code: {}, message: {} }}", code, diag::quoted(os_error_message(code)));
}

}  // namespace tarvo::win32
