/*
 * Compiles stb_image's implementation here, for PNG from memory only, and copies its result into a
 * vector so callers have nothing to free.
 */
#include "views/png.hpp"

#include <climits>
#include <cstddef>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#include <stb/stb_image.h>

namespace tarvo {

std::optional<Rgba> decode_png(std::span<const unsigned char> bytes) {
  // stb_image takes the length as an int.
  if (bytes.empty() || bytes.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  int width = 0;
  int height = 0;
  int channels = 0;
  // STBI_rgb_alpha forces four bytes per pixel, so the copy below multiplies by 4, not by
  // channels.
  stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height,
                                        &channels, STBI_rgb_alpha);
  if (data == nullptr) return std::nullopt;
  Rgba out{width, height, {}};
  out.pixels.assign(data, data + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
  stbi_image_free(data);
  return out;
}

}  // namespace tarvo
