// PNG decoding to 8-bit RGBA, for the window icon and the tab pictures.
#pragma once

#include <optional>
#include <span>
#include <vector>

namespace tarvo {

struct Rgba {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> pixels;  // width * height * 4 bytes, rows top to bottom
};

// Decodes a PNG held in memory; none when the bytes are not a valid PNG.
std::optional<Rgba> decode_png(std::span<const unsigned char> bytes);

}  // namespace tarvo
