/*
 * Finds the DEFAULT entry in the shared picture table and decodes its PNG bytes afresh, each
 * failing step returning its own message. The table leaves out files that fail to decode, so such
 * a picture is reported here as not embedded.
 */
#include "views/icon.hpp"

#include <cstring>

#include "views/pictures.hpp"
#include "views/png.hpp"

namespace tarvo {

std::expected<IconPixels, std::string> icon_pixels() {
  const auto& images = IMAGES();
  const auto it = images.find("DEFAULT");
  if (it == images.end()) return std::unexpected(std::string("the DEFAULT picture is not embedded"));
  const auto png = it->second.png;
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < sizeof kSignature || std::memcmp(png.data(), kSignature, sizeof kSignature) != 0) {
    return std::unexpected(std::string("The image format could not be determined"));
  }
  auto decoded = decode_png(png);
  if (!decoded) return std::unexpected(std::string("the picture could not be decoded"));
  // The sizes are checked as positive before widening, since a negative int would become a huge
  // size_t; 32 × 32 needs 4096 bytes.
  if (decoded->width <= 0 || decoded->height <= 0 ||
      decoded->pixels.size() != static_cast<std::size_t>(decoded->width) * static_cast<std::size_t>(decoded->height) * 4) {
    return std::unexpected(std::string("the pixel data does not match the picture's size"));
  }
  return IconPixels{decoded->width, decoded->height, std::move(decoded->pixels)};
}

}  // namespace tarvo
