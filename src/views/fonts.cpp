#include "views/fonts.hpp"

#include <cmath>
#include <cstdlib>

#include "base/unicode.hpp"
#include "views/assets.hpp"

// Glyph lookups in the embedded font; the atlas itself is built by Dear ImGui.
#define STBTT_STATIC
#define STB_TRUETYPE_IMPLEMENTATION
#include <imstb_truetype.h>

namespace tarvo {

namespace {

// Always in the atlas: Latin with its accents (Latin-1, Extended-A and -B)
// and the few symbols the bar and the panel draw: — • … → ⋮ ▲ □ ▸ ▾ ○ ● ⚙. Every
// other character (Greek, Cyrillic, Latin Extended Additional, other scripts)
// joins when a text needs it, which keeps the atlas small and start-up fast.
// No U+FFFD: a character outside the Basic Multilingual Plane decodes to it
// and must show the placeholder box too.
const ImWchar kBaseRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x024F, 0x2014, 0x2014, 0x2022, 0x2022, 0x2026, 0x2026, 0x2192, 0x2192,
    0x22EE, 0x22EE, 0x25A1, 0x25A1, 0x25B2, 0x25B2, 0x25B8, 0x25B8, 0x25BE, 0x25BE, 0x25CB, 0x25CB, 0x25CF, 0x25CF,
    0x2699, 0x2699, 0,
};

constexpr int kSizes[] = {16, 9, 10, 11, 12, 14};  // the default size first

const stbtt_fontinfo& embedded_info() {
  static const stbtt_fontinfo info = [] {
    stbtt_fontinfo i{};
    const auto data = assets::font();
    stbtt_InitFont(&i, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0));
    return i;
  }();
  return info;
}

bool embedded_has(char32_t c) { return stbtt_FindGlyphIndex(&embedded_info(), static_cast<int>(c)) != 0; }

void append_ranges(std::vector<ImWchar>& out, const std::vector<char32_t>& chars) {
  for (char32_t c : chars) {
    out.push_back(static_cast<ImWchar>(c));
    out.push_back(static_cast<ImWchar>(c));
  }
}

// Takes the font files back from the atlas, which holds them as its own
// (so as not to copy them) but never owned them, then drops its input data.
void release_font_files(ImFontAtlas& atlas) {
  for (ImFontConfig& config : atlas.ConfigData) {
    config.FontData = nullptr;
    config.FontDataSize = 0;
  }
  atlas.ClearInputData();
}

}  // namespace

bool in_base_ranges(char32_t c) {
  for (const ImWchar* r = kBaseRanges; r[0]; r += 2) {
    if (c >= r[0] && c <= r[1]) return true;
  }
  return false;
}

bool Fonts::note_text(std::string_view text) {
  bool added = false;
  for (char32_t c : text::decode_utf8(text)) {
    // The atlas holds 16-bit characters; the rest shows the placeholder.
    if (c < 0x20 || c > 0xFFFF || in_base_ranges(c)) continue;
    if (seen_.insert(c).second) added = true;
  }
  return added;
}

void Fonts::load(ImFontAtlas& atlas, float scale) {
  atlas.Clear();
  by_size_.clear();

  std::vector<char32_t> from_embedded;
  std::vector<char32_t> from_system;
  for (char32_t c : seen_) (embedded_has(c) ? from_embedded : from_system).push_back(c);
  embedded_ranges_.assign(std::begin(kBaseRanges), std::end(kBaseRanges) - 1);
  append_ranges(embedded_ranges_, from_embedded);
  embedded_ranges_.push_back(0);

  faces_.clear();
  face_ranges_.clear();
  if (system_ && !from_system.empty()) faces_ = system_(from_system);
  for (const auto& face : faces_) {
    face_ranges_.emplace_back();
    append_ranges(face_ranges_.back(), face.chars);
    face_ranges_.back().push_back(0);
  }

  const auto data = assets::font();
  for (int size : kSizes) {
    const float pixels = std::round(static_cast<float>(size) * scale);
    // Marked as the atlas's own so that it takes the pointer instead of a
    // private copy of the whole file per size; the pointers are taken back
    // before anything could free them (release_font_files).
    ImFontConfig config;
    config.FontDataOwnedByAtlas = true;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                                              pixels, &config, embedded_ranges_.data());
    font->FallbackChar = static_cast<ImWchar>(kPlaceholderChar);
    for (std::size_t i = 0; i < faces_.size(); ++i) {
      ImFontConfig merged = config;
      merged.MergeMode = true;
      merged.FontNo = faces_[i].index;
      atlas.AddFontFromMemoryTTF(faces_[i].data.data(), static_cast<int>(faces_[i].data.size()), pixels, &merged,
                                 face_ranges_[i].data());
    }
    by_size_[size] = font;
  }
  // The texture is drawn by our own raster, which needs no power-of-two
  // size: the atlas is only as tall as its glyphs.
  atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
  atlas.Build();
  // The glyphs are in the texture now; the font files are not needed until
  // the next build.
  release_font_files(atlas);
  faces_.clear();
  faces_.shrink_to_fit();
}

ImFont* Fonts::get(float size) const {
  if (by_size_.empty()) return nullptr;
  auto best = by_size_.begin();
  for (auto it = by_size_.begin(); it != by_size_.end(); ++it) {
    if (std::abs(static_cast<float>(it->first) - size) < std::abs(static_cast<float>(best->first) - size)) best = it;
  }
  return best->second;
}

#ifndef _WIN32
GlyphSource system_glyph_source() { return {}; }
#endif

}  // namespace tarvo
