/*
 * Builds the diagnostic text of simple values: quoted strings, optional numbers as Some(5) or
 * None, and number lists as [3, 7]. Text passes through append_escaped byte by byte, and
 * append_quoted adds the surrounding quotes.
 */
#include "events/diag.hpp"

#include <fmt/format.h>

namespace tarvo::diag {

void append_escaped(std::string& out, std::string_view text, bool quotes) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += quotes ? "\\\"" : "\""; break;
      case '\\': out += quotes ? "\\\\" : "\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        // Bytes of 0x80 and above fail this test and are copied, which keeps multi-byte UTF-8
        // intact. It relies on c being unsigned: a signed char would make them negative and so
        // below 0x20.
        if (c < 0x20 || c == 0x7f) {
          out += fmt::format("\\u{{{:x}}}", c);
        } else {
          out.push_back(ch);
        }
    }
  }
}

void append_quoted(std::string& out, std::string_view text) {
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  append_escaped(out, text, true);
  out.push_back('"');
}

std::string quoted(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string of(std::uint32_t value) { return std::to_string(value); }

std::string of(std::optional<std::uint32_t> value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string of(const std::vector<std::uint32_t>& values) {
  std::string out = "[";
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(values[i]);
  }
  out += "]";
  return out;
}

std::string of(std::string_view text) { return quoted(text); }

}  // namespace tarvo::diag
