/*
 * Decides whether a window title belongs to the game and picks the character name out of it. Both
 * work on UTF-8 bytes with exact, case-sensitive searches. Names pass through trim_unicode, whose
 * helpers decode code points forwards from the start and backwards from the end, so that white
 * space beyond ASCII is removed as well.
 */
#include "observers/title.hpp"

#include <cstdint>

namespace tarvo {

namespace {

bool contains(std::string_view text, std::string_view what) noexcept {
  return text.find(what) != std::string_view::npos;
}

// Unicode White_Space code points.
constexpr bool is_white_space(char32_t c) noexcept {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Decodes the code point that starts at `i`; returns its length in bytes (0 when malformed).
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& out) noexcept {
  // `i` must lie inside `s`. On a malformed sequence `out` stays unchanged.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    out = b0;
    return 1;
  }
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 80 80 goes from 0x3 to 0xC0 to 0x3000, the
    // ideographic space.
    cp = (cp << 6) | (b & 0x3F);
  }
  out = cp;
  return len;
}

// Length of the white-space code point that ends just before `end`, or 0.
std::size_t white_space_before(std::string_view s, std::size_t end) noexcept {
  for (std::size_t len = 1; len <= 4 && len <= end; ++len) {
    const auto b = static_cast<unsigned char>(s[end - len]);
    if ((b & 0xC0) == 0x80) continue;  // continuation byte: look further back
    char32_t cp = 0;
    // The decoded length must reach exactly to `end`. For "a" followed by a stray 0x80, the letter
    // decodes to one byte instead of two, so nothing is trimmed.
    if (decode_at(s, end - len, cp) == len && is_white_space(cp)) return len;
    return 0;
  }
  return 0;
}

// Folds only A to Z, independent of the locale; other bytes must match exactly.
bool equals_ascii_ci(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Returns a view into the caller's text, empty when all of it is white space. A malformed byte
// stops the trimming on its side.
std::string_view trim_unicode(std::string_view text) noexcept {
  std::size_t begin = 0;
  while (begin < text.size()) {
    char32_t cp = 0;
    const std::size_t len = decode_at(text, begin, cp);
    if (len == 0 || !is_white_space(cp)) break;
    begin += len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    const std::size_t len = white_space_before(text, end);
    if (len == 0) break;
    end -= len;
  }
  return text.substr(begin, end - begin);
}

bool is_tarvo_title(std::string_view title) noexcept {
  if (contains(title, "Tarvo")) return true;
  if (contains(title, "TARVO")) return true;
  // Without the game's name, "Release" needs a hyphen or "3.": "Release 3.1" passes, "Release
  // notes" does not.
  if (!contains(title, "Release")) return false;
  if (contains(title, "-")) return true;
  return contains(title, "3.");
}

std::optional<std::string> extract_char_name(std::string_view title) {
  constexpr std::string_view sep = " - ";
  const std::size_t dash = title.find(sep);

  // "<client> - <name> (<server>)": the text between the first " - " and the " (" after it.
  if (dash != std::string_view::npos) {
    const std::size_t after = dash + sep.size();
    const std::size_t paren = title.find(" (", after);
    if (paren != std::string_view::npos) {
      // "Tarvo - Mira (East)" has its separator at 5 and " (" at 12, so bytes 8 to 11 give "Mira".
      // A blank name falls through to the second form.
      const std::string_view name = trim_unicode(title.substr(after, paren - after));
      if (!name.empty()) return std::string(name);
    }
  }

  if (dash == std::string_view::npos) return std::nullopt;
  // The second form has the name in front: "Mira - Release 3.1" gives "Mira". The checks below
  // refuse a first piece that is the client's own name or starts with a digit, like a version.
  if (!contains(title, "Release") && !contains(title, "Tarvo")) return std::nullopt;

  // The first piece of the split at " - " (a title holding " - " has at least two pieces).
  const std::string_view first = trim_unicode(title.substr(0, dash));
  if (first.empty()) return std::nullopt;
  if (equals_ascii_ci(first, "Tarvo")) return std::nullopt;
  if (first.front() >= '0' && first.front() <= '9') return std::nullopt;
  return std::string(first);
}

}  // namespace tarvo
