// The user interface's fonts: DejaVu Sans (the subset in assets/fonts),
// embedded, at every text size the bar and the panel use, scaled by the
// monitor's DPI factor and rasterised at that scale. Latin is always there; any
// other character a text needs (Greek and Cyrillic among them) is taken from
// the embedded font when it has it, else from a system font (Windows), merged
// for just those characters. A character no font has shows as a box (□), never
// as "?".
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace tarvo {

// A font file of the system and the characters to take from it.
struct FontFace {
  std::string name;
  std::vector<std::uint8_t> data;  // the whole TrueType file
  int index = 0;                   // the face within a collection (.ttc)
  std::vector<char32_t> chars;
};

// Finds fonts holding some of the wanted characters (none found: empty).
using GlyphSource = std::function<std::vector<FontFace>(const std::vector<char32_t>& wanted)>;

// The system's fonts (Windows: Segoe UI, then the CJK and other script fonts
// of the Fonts folder); elsewhere an empty source.
GlyphSource system_glyph_source();

// The character drawn where no font has a glyph.
inline constexpr char32_t kPlaceholderChar = 0x25A1;  // □

class Fonts {
 public:
  explicit Fonts(GlyphSource system = {}) : system_(std::move(system)) {}

  // Clears and builds the atlas at this scale (the default text size, 16,
  // first), with every character noted so far. The texture is the atlas's
  // Alpha8 data; the TrueType input is dropped after the build.
  void load(ImFontAtlas& atlas, float scale);

  // The font of a logical size (the nearest loaded one).
  ImFont* get(float size) const;

  // Notes the characters of a text (UTF-8); true when some were not in the
  // atlas yet, so it needs a rebuild (load) before they can show.
  bool note_text(std::string_view text);

  // The characters beyond the base ranges noted so far (for diagnostics and tests).
  const std::set<char32_t>& extra_chars() const { return seen_; }

 private:
  GlyphSource system_;
  std::map<int, ImFont*> by_size_;
  std::set<char32_t> seen_;           // every extra character ever noted
  std::vector<ImWchar> embedded_ranges_;  // base ranges plus the embedded font's extras
  std::vector<FontFace> faces_;       // system fonts, kept only while the atlas builds
  std::vector<std::vector<ImWchar>> face_ranges_;
};

// Whether the atlas always holds this character (Latin with its accents and
// the symbols the view draws).
bool in_base_ranges(char32_t c);

}  // namespace tarvo
