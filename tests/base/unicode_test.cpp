#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "base/unicode.hpp"

namespace tarvo {
namespace {

// Window titles and environment values arrive as UTF-16 and may hold unpaired
// surrogates; they must come out as valid UTF-8 and be reported.
TEST(Utf16ToUtf8, PairsSurrogatesAndReplacesUnpairedOnes) {
  struct Case {
    std::wstring utf16;
    std::string utf8;
    bool valid;
  };
  const Case cases[] = {
      {L"", "", true},
      {L"Kiwi", "Kiwi", true},
      {{0xE9, 0x20AC}, "\xC3\xA9\xE2\x82\xAC", true},
      {{0xD83D, 0xDE42}, "\xF0\x9F\x99\x82", true},
      {{L'a', 0xD83D}, "a\xEF\xBF\xBD", false},              // high surrogate at the end
      {{0xDE42, 0xD83D, L'b'}, "\xEF\xBF\xBD\xEF\xBF\xBD" "b", false},  // low before high
  };
  for (const auto& c : cases) {
    bool valid = !c.valid;
    EXPECT_EQ(text::utf16_to_utf8(c.utf16, &valid), c.utf8) << c.utf8;
    EXPECT_EQ(valid, c.valid) << c.utf8;
  }
}

TEST(EqualsAsciiCi, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(text::equals_ascii_ci("tRuE", "TRUE"));
  EXPECT_TRUE(text::equals_ascii_ci("", ""));
  EXPECT_FALSE(text::equals_ascii_ci("true ", "true"));
  EXPECT_FALSE(text::equals_ascii_ci("[", "{"));  // 0x5B and 0x7B differ by the case bit but are no letters
  EXPECT_FALSE(text::equals_ascii_ci("T\xC3\xA1rvo", "T\xC3\x81rvo"));  // á and Á
}

}  // namespace
}  // namespace tarvo
