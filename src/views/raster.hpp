// A small software rasteriser for Dear ImGui's draw lists: indexed triangles
// with interpolated colour and texture coordinates, bilinear sampling, clip
// rectangles and straight alpha blending, into a 32-bit pixel buffer laid out
// like a top-down Windows DIB section (B, G, R, A bytes). Pure functions over
// buffers: no window, no graphics API, the same pixels on every platform.
#pragma once

#include <cstdint>
#include <vector>

#include <imgui.h>

namespace tarvo::raster {

// Texels are either coverage only (white with that alpha, like the font
// atlas's Alpha8 pixels) or 8-bit RGBA (red first, like IM_COL32).
enum class TextureFormat { Alpha8, Rgba32 };

// A texture's pixels, borrowed: they must outlive every frame drawn with it.
// An ImTextureID is a pointer to one of these; a null texture is plain white.
struct Texture {
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::Rgba32;
  const std::uint8_t* pixels = nullptr;
};

inline ImTextureID texture_id(const Texture& texture) {
  return const_cast<void*>(static_cast<const void*>(&texture));
}

// One pixel as the buffer holds it: 0xAARRGGBB.
using Pixel = std::uint32_t;

constexpr Pixel pixel(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
  return (static_cast<Pixel>(a) << 24) | (static_cast<Pixel>(r) << 16) | (static_cast<Pixel>(g) << 8) | b;
}
constexpr std::uint8_t red(Pixel p) { return static_cast<std::uint8_t>(p >> 16); }
constexpr std::uint8_t green(Pixel p) { return static_cast<std::uint8_t>(p >> 8); }
constexpr std::uint8_t blue(Pixel p) { return static_cast<std::uint8_t>(p); }
constexpr std::uint8_t alpha(Pixel p) { return static_cast<std::uint8_t>(p >> 24); }

// A view of a pixel buffer: `stride` pixels from one row to the next.
struct Surface {
  Pixel* pixels = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  Pixel& at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)]; }
};

// An owned pixel buffer.
struct Pixmap {
  int width = 0;
  int height = 0;
  std::vector<Pixel> pixels;
  Pixmap() = default;
  Pixmap(int w, int h, Pixel fill = 0) : width(w), height(h), pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill) {}
  Surface surface() { return Surface{pixels.data(), width, height, width}; }
  Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

// Integer clip rectangle in pixels, [x0, x1) × [y0, y1).
struct Clip {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

void fill(const Surface& target, Pixel colour);

// Draws one triangle (positions in pixels, pixel centres at +0.5, top-left
// fill rule) inside `clip`; the texture may be null.
void draw_triangle(const Surface& target, const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c,
                   const Texture* texture, const Clip& clip);

// Draws every command of every list: positions and clip rectangles are moved
// by DisplayPos and scaled by FramebufferScale; a user callback runs instead of
// its command (ImDrawCallback_ResetRenderState resets nothing: there is no state).
void render(const ImDrawData& data, const Surface& target);

}  // namespace tarvo::raster
