/*
 * Checks the data embedded in the program: the class pictures, the class table and the font, along
 * with the parser and the PNG decoder that read them. The tests tie these together, since each
 * class name in capitals must also be the name of a picture. Small helpers change letter case and
 * collect the picture names for comparison. Broken tables and incomplete PNG data are tried as
 * well, and must be skipped or refused.
 */
#include "views/assets.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "views/png.hpp"

namespace tarvo::assets {
namespace {

using ::testing::ElementsAre;

// Lower-cases ASCII and the Latin-1 capitals (U+00C0..U+00DE) of UTF-8 text,
// which covers every letter the class table may hold.
std::string lower(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Plain char may be signed, and then a byte such as 0xC3 would be negative and never match the
    // comparisons below.
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      const auto d = static_cast<unsigned char>(out[i + 1]);
      // The second byte moves by 32 just as ASCII does: 0xC3 0x81 (Á) becomes 0xC3 0xA1 (á). 0x97
      // is the multiplication sign, which has no lower case.
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 32);
      ++i;
    }
  }
  return out;
}

// Bytes outside a to z stay as they are, so an accented letter in a class name would have to
// appear unchanged in the picture's name.
std::string upper_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return text;
}

// The set swallows duplicates, so its size shows whether the names are unique. std::less<> allows
// lookups without building a std::string.
std::set<std::string, std::less<>> image_names() {
  std::set<std::string, std::less<>> names;
  for (const EmbeddedFile& f : images()) names.emplace(f.name);
  return names;
}

TEST(AssetsImages, TwentyDistinctPicturesOf32x32Rgba) {
  const auto files = images();
  ASSERT_EQ(files.size(), 20u);
  EXPECT_EQ(image_names().size(), 20u) << "picture names must be unique";
  EXPECT_TRUE(image_names().contains("DEFAULT"));

  // Holds the raw file bytes, not the decoded pixels.
  std::set<std::vector<unsigned char>> contents;
  for (const EmbeddedFile& f : files) {
    SCOPED_TRACE(std::string(f.name));
    const std::optional<Rgba> img = decode_png(f.data);
    ASSERT_TRUE(img.has_value());
    EXPECT_EQ(img->width, 32);
    EXPECT_EQ(img->height, 32);
    EXPECT_EQ(img->pixels.size(), 32u * 32u * 4u);
    contents.emplace(f.data.begin(), f.data.end());
  }
  EXPECT_EQ(contents.size(), files.size()) << "two names share the same embedded bytes";
}

TEST(AssetsClassTable, NineteenClassesEachWithItsPicture) {
  const std::vector<ClassNames> rows = parse_class_table(class_table());
  // Nineteen classes with different keys use all but one of the twenty pictures.
  ASSERT_EQ(rows.size(), 19u);
  std::set<std::string> keys;
  for (const ClassNames& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_FALSE(row.name.empty());
    EXPECT_FALSE(row.alternative.empty());
    const std::string key = upper_ascii(row.name);
    EXPECT_TRUE(image_names().contains(key)) << "no picture " << key << ".png";
    keys.insert(key);
  }
  EXPECT_EQ(keys.size(), rows.size()) << "two classes share a picture name";
}

// The lookup walks the table and takes the first name found anywhere in the
// lower-cased window title, so one class's name inside another's would make
// the later class unreachable, and a name inside the client's own title words
// would claim every bare client window.
TEST(AssetsClassTable, NoNameHidesInsideAnotherOrInTheClientTitle) {
  const std::vector<ClassNames> rows = parse_class_table(class_table());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    for (const std::string& a : {lower(rows[i].name), lower(rows[i].alternative)}) {
      for (const std::string_view word : {"tarvo", "release"}) {
        EXPECT_EQ(std::string_view(word).find(a), std::string_view::npos) << a << " in " << word;
      }
      for (std::size_t j = 0; j < rows.size(); ++j) {
        // A row is not compared with itself, because its two names may be equal or contain each
        // other without hiding another class.
        if (i == j) continue;
        for (const std::string& b : {lower(rows[j].name), lower(rows[j].alternative)}) {
          EXPECT_EQ(b.find(a), std::string::npos) << a << " is part of " << b;
        }
      }
    }
  }
}

TEST(AssetsClassTable, ParsingSkipsCommentsBlanksAndBrokenRows) {
  struct Case {
    std::string_view text;
    std::vector<ClassNames> want;
  };
  // A row needs text on both sides of a tab: "no tab", "\tB" and "A\t" are dropped and reading
  // goes on with "C\tD". A carriage return before the newline is removed, the last row needs no
  // newline, and spaces inside a name are kept.
  const std::vector<Case> cases{
      {"", {}},
      {"# header\n\nA\tB\n", {{"A", "B"}}},
      {"A\tB\r\nC\tC\r\n", {{"A", "B"}, {"C", "C"}}},
      {"A\tB", {{"A", "B"}}},
      {"no tab\n\tB\nA\t\nC\tD\n", {{"C", "D"}}},
      {"Ward\tGuardi\xC3\xA1n de la Puerta\n", {{"Ward", "Guardi\xC3\xA1n de la Puerta"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_class_table(c.text), c.want) << "input: " << c.text;
  }
}

TEST(AssetsFont, IsATrueTypeFont) {
  const auto bytes = font();
  // The size is asserted first because the next line reads four bytes. Those bytes, 00 01 00 00,
  // are the version mark of TrueType outlines.
  ASSERT_GT(bytes.size(), 100'000u);
  EXPECT_THAT(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 4), ElementsAre(0x00, 0x01, 0x00, 0x00));
}

TEST(AssetsPng, RejectsBytesThatAreNoCompletePng) {
  // A real picture is needed so that its shortened copies fail for being incomplete and not for a
  // wrong signature.
  const auto def = std::ranges::find(images(), std::string_view("DEFAULT"), &EmbeddedFile::name);
  ASSERT_NE(def, images().end());
  const std::span<const unsigned char> png = def->data;
  const std::vector<unsigned char> garbage(64, 0xAB);
  EXPECT_FALSE(decode_png({}).has_value());
  EXPECT_FALSE(decode_png(garbage).has_value());
  EXPECT_FALSE(decode_png(png.first(8)).has_value()) << "signature only";
  EXPECT_FALSE(decode_png(png.first(png.size() / 2)).has_value()) << "cut in half";
}

}  // namespace
}  // namespace tarvo::assets
