#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/unicode.hpp"
#include "models/title.hpp"

namespace tarvo {
namespace {

struct TitleCase {
  const char* title;
  bool game;
  std::optional<std::string> name;
};

class TitleRules : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleRules, RecognisesGameTitleAndCharacterName) {
  const TitleCase& c = GetParam();
  EXPECT_EQ(is_tarvo_title(c.title), c.game) << c.title;
  EXPECT_EQ(extract_char_name(c.title), c.name) << c.title;
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TitleRules,
    ::testing::Values(
        TitleCase{"Kiwi - Class - 3.1.2.5 - Release", true, "Kiwi"},
        TitleCase{"  Kiwi   - Class - 3.1.2.5 - Release", true, "Kiwi"},
        TitleCase{"Tarvo", true, std::nullopt},
        TitleCase{"Tarvo 3.1.2.5", true, std::nullopt},
        TitleCase{"Tarvo - 3.1.2.5 - Release", true, std::nullopt},
        TitleCase{"tarvo - 3.1.2.5 - Release", true, std::nullopt},
        TitleCase{"TARVO - 3.1.2.5 - Release", true, std::nullopt},
        TitleCase{"3.1.2.5 - Release", true, std::nullopt},
        TitleCase{"Release 3.0", true, std::nullopt},
        TitleCase{"Release", false, std::nullopt},
        TitleCase{"Release candidate", false, std::nullopt},
        TitleCase{"Some Editor - notes.txt", false, std::nullopt},
        TitleCase{"Tarvo - Kiwi (Server)", true, "Kiwi"},
        TitleCase{"Kiwi - Class - 3.1 - Release (beta)", true, "Class - 3.1 - Release"},
        TitleCase{"Tarvo -  (x)", true, std::nullopt},
        TitleCase{" - Release", true, std::nullopt},
        TitleCase{"", false, std::nullopt},
        // Only the exact spellings "Tarvo" and "TARVO" make a game title alone.
        TitleCase{"tarvo", false, std::nullopt},
        TitleCase{"TarVo launcher", false, std::nullopt},
        // "TARVO" does not open the split form of the name; "Tarvo" does.
        TitleCase{"Kiwi - TARVO", true, std::nullopt},
        TitleCase{"Kiwi - Tarvo", true, "Kiwi"},
        // A hyphen without spaces is no separator.
        TitleCase{"Kiwi-Class-3.1-Release", true, std::nullopt},
        // " (" before the " - " does not count for the parenthesised form.
        TitleCase{"Kiwi (eu) - Class - Release", true, "Kiwi (eu)"},
        // Unicode white space (no-break and ideographic spaces) is trimmed.
        TitleCase{"\xC2\xA0Kiwi\xE3\x80\x80 - Class - 3.1 - Release", true, "Kiwi"},
        TitleCase{"Tarvo - \xE2\x80\x83Kiwi\xC2\xA0 (Server)", true, "Kiwi"},
        // Non-ASCII letters are no case-insensitive match for the client name.
        TitleCase{"Tárvo - Release", true, "Tárvo"},
        TitleCase{"9lives - Class - Release", true, std::nullopt}));

TEST(TitleTrim, KeepsInnerSpaceAndMalformedBytes) {
  EXPECT_EQ(text::trim("  a b  "), "a b");
  EXPECT_EQ(text::trim("\xE2\x80\xA8x\xE2\x80\xA9"), "x");
  EXPECT_EQ(text::trim("\xFF a"), "\xFF a");
  EXPECT_EQ(text::trim(" \t\n"), "");
}

}  // namespace
}  // namespace tarvo
