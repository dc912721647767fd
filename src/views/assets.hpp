// Files linked into the program at build time: the class pictures, the class
// table and the user interface font.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo::assets {

struct EmbeddedFile {
  std::string_view name;  // file stem, e.g. "DEFAULT", "WARDEN"
  std::span<const unsigned char> data;
};

// The class pictures (32 x 32 PNG), sorted by name; one per class plus DEFAULT.
std::span<const EmbeddedFile> images();

// The class table as written in assets/classes.tsv (UTF-8).
std::string_view class_table();

// The user interface font (TrueType).
std::span<const unsigned char> font();

// One row of the class table: the class name and how the game's other language
// edition spells it (possibly the same text).
struct ClassNames {
  std::string name;
  std::string alternative;

  bool operator==(const ClassNames&) const = default;
};

// Reads "Name<TAB>Alternative" rows in order. Blank lines and lines starting
// with '#' are skipped, a trailing CR is dropped, and a row without a tab or
// with an empty name on either side is skipped.
std::vector<ClassNames> parse_class_table(std::string_view text);

namespace detail {
// Defined by the source that cmake/assets.cmake generates.
std::span<const EmbeddedFile> embedded_images();
std::span<const unsigned char> embedded_class_table();
std::span<const unsigned char> embedded_font();
}  // namespace detail

}  // namespace tarvo::assets
