// The program's icon: the embedded DEFAULT picture, which is also the picture
// of a tab whose title names no class.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace tarvo {

// The window icon's pixels: the embedded DEFAULT picture decoded to 8-bit RGBA.
struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
std::expected<IconPixels, std::string> icon_pixels();

}  // namespace tarvo
