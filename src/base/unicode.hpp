// Unicode text helpers over UTF-8: white-space trimming, upper-casing and the
// letter-or-digit test used by the hotkey parsing, the conversion from the
// UTF-16 that Win32 hands over, and comparison that ignores ASCII case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::text {

// Decodes UTF-8; an invalid byte decodes as U+FFFD and advances by one.
std::vector<char32_t> decode_utf8(std::string_view text);
void append_utf8(std::string& out, char32_t cp);

// UTF-16 code units (as Win32 hands them over in wchar_t) to UTF-8; an
// unpaired surrogate becomes U+FFFD. `valid`, when given, receives whether
// there was none.
std::string utf16_to_utf8(std::wstring_view text, bool* valid = nullptr);

// Whether `text` is well-formed UTF-8; `bad_offset` receives the first bad byte.
bool is_valid_utf8(std::string_view text, std::size_t* bad_offset = nullptr);

bool is_white_space(char32_t cp);  // the Unicode White_Space property
bool is_alphanumeric(char32_t cp);  // letters and digits (approximate outside Latin, Greek, Cyrillic)

// Trims Unicode white space from both ends.
std::string_view trim(std::string_view text);

// The pieces between the separators, empty ones included (one piece for a
// text without the separator).
std::vector<std::string_view> split(std::string_view text, char separator);
// Upper-cases ASCII, Latin-1, Latin Extended-A/B, Greek and Cyrillic, with the
// special cases that grow (ß → SS) or fold into ASCII (ı → I, ſ → S).
std::string to_upper(std::string_view text);
// Lower-cases the same scripts (one code point to one code point).
std::string to_lower(std::string_view text);

// Whether `a` and `b` are equal when ASCII letters are compared without case
// (every other byte exactly).
bool equals_ascii_ci(std::string_view a, std::string_view b) noexcept;

}  // namespace tarvo::text
