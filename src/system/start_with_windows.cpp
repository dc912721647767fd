/*
 * Builds the quoted command text for a Run value and takes the program path back out of one.
 */
#include "system/start_with_windows.hpp"

namespace tarvo {

namespace {

std::wstring_view trim_spaces(std::wstring_view text) {
  constexpr std::wstring_view kSpaces = L" \t";
  const auto first = text.find_first_not_of(kSpaces);
  if (first == std::wstring_view::npos) return {};
  const auto last = text.find_last_not_of(kSpaces);
  return text.substr(first, last - first + 1);
}

}  // namespace

std::wstring run_value_for(std::wstring_view program_path) {
  std::wstring value;
  value.reserve(program_path.size() + 2);
  value += L'"';
  value += program_path;
  value += L'"';
  return value;
}

// The result is a view into `value`, which must outlive it. For example, "C:\a b\t.exe" -x in that
// form gives C:\a b\t.exe.
std::wstring_view run_value_program(std::wstring_view value) {
  const std::wstring_view text = trim_spaces(value);
  if (text.empty() || text.front() != L'"') return text;
  const std::wstring_view inner = text.substr(1);
  const auto close = inner.find(L'"');
  // Without a closing quote, everything after the opening one counts.
  return trim_spaces(close == std::wstring_view::npos ? inner : inner.substr(0, close));
}

}  // namespace tarvo
