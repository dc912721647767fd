#include "views/fonts.hpp"

#include <cmath>
#include <cstdlib>

#include <imgui.h>

#include "views/assets.hpp"

namespace tarvo {

namespace {

// Latin with accents, general punctuation, arrows, ⋮, ▲ ● ○ and ⚙.
const ImWchar kRanges[] = {
    0x0020, 0x00FF, 0x0100, 0x024F, 0x2000, 0x206F, 0x2190, 0x21FF,
    0x2200, 0x22FF, 0x25A0, 0x25FF, 0x2600, 0x26FF, 0,
};

}  // namespace

void Fonts::load(ImFontAtlas& atlas, float scale) {
  const auto data = assets::font();
  // The default size first, so it is the atlas's default font.
  for (int size : {16, 9, 10, 11, 12, 14}) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the data is the program's own
    config.OversampleH = 2;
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
