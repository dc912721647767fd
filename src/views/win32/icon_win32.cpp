/*
 * Turns the decoded RGBA picture into a Win32 icon by copying it into a 32-bit DIB section and
 * handing that, with a mask, to CreateIconIndirect. A picture that cannot be decoded or a bitmap
 * that cannot be made ends the process.
 */
#include "views/win32/icon_win32.hpp"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "log/logging.hpp"
#include "views/icon.hpp"

namespace tarvo {

win32::UniqueIcon load_icon() {
  auto pixels = icon_pixels();
  if (!pixels) {
    std::fprintf(stderr, "FATAL: Failed to load application icon: %s\n", pixels.error().c_str());
    TZ_ERROR("tarvo_rozu::ui", "Cannot load embedded icon data: {}", pixels.error());
    std::abort();
  }
  BITMAPV5HEADER bi{};
  bi.bV5Size = sizeof bi;
  bi.bV5Width = pixels->width;
  bi.bV5Height = -pixels->height;  // top-down
  bi.bV5Planes = 1;
  bi.bV5BitCount = 32;
  bi.bV5Compression = BI_BITFIELDS;
  // The masks describe a little-endian pixel 0xAARRGGBB, which lies in memory as blue, green, red,
  // alpha.
  bi.bV5RedMask = 0x00FF0000;
  bi.bV5GreenMask = 0x0000FF00;
  bi.bV5BlueMask = 0x000000FF;
  bi.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  // The lambda limits the screen DC to this one call; the bitmap does not need it afterwards.
  const win32::UniqueGdi<HBITMAP> color = [&] {
    const win32::WindowDc screen(nullptr);
    return win32::UniqueGdi<HBITMAP>(
        CreateDIBSection(screen.get(), reinterpret_cast<BITMAPINFO*>(&bi), DIB_RGB_COLORS, &bits, nullptr, 0));
  }();
  if (!color || !bits) {
    std::fprintf(stderr, "FATAL: Failed to load application icon: %s\n", "CreateDIBSection failed");
    std::abort();
  }
  auto* out = static_cast<std::uint8_t*>(bits);
  // Swaps red and blue: 10, 20, 30, 255 becomes 30, 20, 10, 255. Rows of 32-bit pixels have no
  // padding, so one running index serves both buffers, and the i + 3 bound skips an incomplete
  // last pixel.
  for (std::size_t i = 0; i + 3 < pixels->rgba.size(); i += 4) {
    out[i + 0] = pixels->rgba[i + 2];
    out[i + 1] = pixels->rgba[i + 1];
    out[i + 2] = pixels->rgba[i + 0];
    out[i + 3] = pixels->rgba[i + 3];
  }
  const win32::UniqueGdi<HBITMAP> mask(CreateBitmap(pixels->width, pixels->height, 1, 1, nullptr));
  ICONINFO info{};
  // TRUE makes an icon rather than a cursor, so the hotspot fields are ignored.
  info.fIcon = TRUE;
  info.hbmColor = color.get();
  info.hbmMask = mask.get();
  // The icon holds copies of both bitmaps: they go when this returns.
  return win32::UniqueIcon(CreateIconIndirect(&info));
}

}  // namespace tarvo
