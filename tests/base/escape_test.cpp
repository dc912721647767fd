#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/escape.hpp"

namespace tarvo {
namespace {

using namespace std::string_view_literals;

std::string escaped(std::string_view text) {
  std::string out;
  diag::append_escaped(out, text, /*quotes=*/false);
  return out;
}

std::string json(std::string_view text) {
  std::string out;
  diag::append_json_string(out, text);
  return out;
}

// The same input through the three forms: a quoted diagnostic text, a log
// message (quotes and backslashes kept) and a JSON string.
TEST(Escape, EachFormEscapesWhatCouldBreakOrForgeALine) {
  struct Case {
    std::string_view raw;
    std::string_view quoted;
    std::string_view message;
    std::string_view json;
  };
  const Case cases[] = {
      {"", R"("")", "", R"("")"},
      {"Kiwi (Tarvo)", "\"Kiwi (Tarvo)\"", "Kiwi (Tarvo)", "\"Kiwi (Tarvo)\""},
      {R"(a"b\c)", R"("a\"b\\c")", R"(a"b\c)", R"("a\"b\\c")"},
      {"\n\r\t", R"("\n\r\t")", R"(\n\r\t)", R"("\n\r\t")"},
      {"\0"sv, R"("\0")", R"(\0)", R"("\u0000")"},
      {"\b\f", R"("\u{8}\u{c}")", R"(\u{8}\u{c})", R"("\b\f")"},
      {"\x01\x1b[2J\x1f", R"("\u{1}\u{1b}[2J\u{1f}")", R"(\u{1}\u{1b}[2J\u{1f})", R"("\u0001\u001b[2J\u001f")"},
      {"a\x7f", R"("a\u{7f}")", R"(a\u{7f})", R"("a\u007f")"},
      // C1 controls (C2 80..C2 9F), line and paragraph separators.
      {"\xC2\x80\xC2\x85\xC2\x9F", R"("\u{80}\u{85}\u{9f}")", R"(\u{80}\u{85}\u{9f})", R"("\u0080\u0085\u009f")"},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9", R"("a\u{2028}b\u{2029}")", R"(a\u{2028}b\u{2029})", R"("a\u2028b\u2029")"},
      // Other non-ASCII text stays as it is.
      {"caf\xC3\xA9 \xC2\xA0\xE2\x80\x94\xE2\x80\xAA\xF0\x9F\x99\x82", "\"caf\xC3\xA9 \xC2\xA0\xE2\x80\x94\xE2\x80\xAA\xF0\x9F\x99\x82\"",
       "caf\xC3\xA9 \xC2\xA0\xE2\x80\x94\xE2\x80\xAA\xF0\x9F\x99\x82",
       "\"caf\xC3\xA9 \xC2\xA0\xE2\x80\x94\xE2\x80\xAA\xF0\x9F\x99\x82\""},
      // Invalid UTF-8 passes through byte for byte; only what follows a cut
      // sequence is escaped on its own.
      {"\xFF\xC2", "\"\xFF\xC2\"", "\xFF\xC2", "\"\xFF\xC2\""},
      {"\xC2\n", "\"\xC2\\n\"", "\xC2\\n", "\"\xC2\\n\""},
      {"\xE2\x80", "\"\xE2\x80\"", "\xE2\x80", "\"\xE2\x80\""},
      {"\xE2\x80\x0A", "\"\xE2\x80\\n\"", "\xE2\x80\\n", "\"\xE2\x80\\n\""},
      {"\xE2\xC2\x85", "\"\xE2\\u{85}\"", "\xE2\\u{85}", "\"\xE2\\u0085\""},
  };
  for (const auto& c : cases) {
    const std::string label = ::testing::PrintToString(std::string(c.raw));
    EXPECT_EQ(diag::quoted(c.raw), c.quoted) << label;
    EXPECT_EQ(escaped(c.raw), c.message) << label;
    EXPECT_EQ(json(c.raw), c.json) << label;
  }
}

}  // namespace
}  // namespace tarvo
