#include "views/fonts.hpp"

#include <cmath>
#include <cstdlib>

#include <imgui.h>

#include "views/assets.hpp"

namespace tarvo {

namespace {

// Latin with accents, and the few symbols the bar and the panel draw:
// — • … → ⋮ ▲ ○ ● ⚙ and the replacement character. Keeping the atlas this
// small keeps start-up fast and memory low.
const ImWchar kRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x024F, 0x2014, 0x2014, 0x2022, 0x2022, 0x2026, 0x2026, 0x2192, 0x2192,
    0x22EE, 0x22EE, 0x25B2, 0x25B2, 0x25CB, 0x25CB, 0x25CF, 0x25CF, 0x2699, 0x2699, 0xFFFD, 0xFFFD, 0,
};

}  // namespace

void Fonts::load(ImFontAtlas& atlas, float scale) {
  const auto data = assets::font();
  // The default size first, so it is the atlas's default font.
  for (int size : {16, 9, 10, 11, 12, 14}) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the data is the program's own
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    by_size_[size] = atlas.AddFontFromMemoryTTF(const_cast<unsigned char*>(data.data()), static_cast<int>(data.size()),
                                                 std::round(static_cast<float>(size) * scale), &config, kRanges);
  }
}

ImFont* Fonts::get(float size) const {
  if (by_size_.empty()) return nullptr;
  auto best = by_size_.begin();
  for (auto it = by_size_.begin(); it != by_size_.end(); ++it) {
    if (std::abs(static_cast<float>(it->first) - size) < std::abs(static_cast<float>(best->first) - size)) best = it;
  }
  return best->second;
}

}  // namespace tarvo
