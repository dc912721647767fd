#include "base/escape.hpp"

#include <fmt/format.h>

namespace tarvo::diag {
namespace {

// Walks `text` once and hands each run of bytes that stand as they are to
// `plain` (a string_view) and each character that needs an escape to `special`
// (its code point): the C0 controls, DEL, the double quote and the backslash,
// the C1 controls (U+0080..U+009F, as C2 80..C2 9F) and the line and paragraph
// separators (U+2028, U+2029 as E2 80 A8/A9), which break lines in some
// viewers. Every other byte, well-formed UTF-8 or not, is plain.
template <class Plain, class Special>
void scan(std::string_view text, Plain&& plain, Special&& special) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  std::size_t run = 0;  // where the current plain run starts
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = byte(i);
    char32_t cp = c;
    std::size_t length = 0;
    if (c < 0x20 || c == 0x7f || c == '"' || c == '\\') {
      length = 1;
    } else if (c == 0xC2 && i + 1 < text.size() && byte(i + 1) >= 0x80 && byte(i + 1) <= 0x9F) {
      cp = byte(i + 1);
      length = 2;
    } else if (c == 0xE2 && i + 2 < text.size() && byte(i + 1) == 0x80 && (byte(i + 2) == 0xA8 || byte(i + 2) == 0xA9)) {
      cp = 0x2000 + (byte(i + 2) - 0x80);
      length = 3;
    }
    if (length == 0) {
      ++i;
      continue;
    }
    if (i > run) plain(text.substr(run, i - run));
    special(cp);
    i += length;
    run = i;
  }
  if (run < text.size()) plain(text.substr(run));
}

}  // namespace

void append_escaped(std::string& out, std::string_view text, bool quotes) {
  scan(
      text, [&out](std::string_view run) { out += run; },
      [&out, quotes](char32_t cp) {
        switch (cp) {
          case '"': out += quotes ? "\\\"" : "\""; break;
          case '\\': out += quotes ? "\\\\" : "\\"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          case '\0': out += "\\0"; break;
          default: fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        }
      });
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

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  scan(
      text, [&out](std::string_view run) { out += run; },
      [&out](char32_t cp) {
        switch (cp) {
          case '"': out += "\\\""; break;
          case '\\': out += "\\\\"; break;
          case '\n': out += "\\n"; break;
          case '\r': out += "\\r"; break;
          case '\t': out += "\\t"; break;
          case '\b': out += "\\b"; break;
          case '\f': out += "\\f"; break;
          default: fmt::format_to(std::back_inserter(out), "\\u{:04x}", static_cast<std::uint32_t>(cp));
        }
      });
  out.push_back('"');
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
