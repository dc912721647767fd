// The frame the rasteriser draws into and the window icon, through GDI.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "base/win32/handle.hpp"
#include "views/icon.hpp"
#include "views/raster.hpp"
#include "views/win32/frame_win32.hpp"
#include "views/win32/icon_win32.hpp"

namespace tarvo {
namespace {

// What `frame` shows when presented into a fresh 32-bit bitmap of its size.
std::vector<COLORREF> presented(const DibFrame& frame, int width, int height) {
  // The declaration order matters: selected is destroyed first and puts the old bitmap back, so
  // target is no longer in the DC when it is deleted, and the DC goes last. GDI does not delete a
  // bitmap that is still selected.
  const win32::UniqueDc dc(CreateCompatibleDC(nullptr));
  const win32::UniqueGdi<HBITMAP> target(CreateBitmap(width, height, 1, 32, nullptr));
  const win32::SelectedObject selected(dc.get(), target.get());
  frame.present(dc.get());
  std::vector<COLORREF> out;
  for (int y = 0; y < height; ++y) {
    // Row by row from the top, so pixel (x, y) lands at index y * width + x: (2, 1) in a frame 3
    // wide is entry 5.
    for (int x = 0; x < width; ++x) out.push_back(GetPixel(dc.get(), x, y));
  }
  return out;
}

TEST(DibFrameTest, PresentsTheSurfaceTopDownAndFollowsTheSize) {
  DibFrame frame;
  EXPECT_EQ(frame.surface().pixels, nullptr);
  ASSERT_TRUE(frame.resize(3, 2));
  raster::Surface s = frame.surface();
  ASSERT_EQ(s.width, 3);
  ASSERT_EQ(s.height, 2);
  raster::fill(s, raster::pixel(0, 0, 255));
  s.at(0, 0) = raster::pixel(255, 0, 0);
  s.at(2, 1) = raster::pixel(0, 255, 0);
  const COLORREF blue = RGB(0, 0, 255);
  // Red and green sit in opposite corners so that a flip shows: upside down, red would come at
  // entry 3 and green at entry 2.
  EXPECT_EQ(presented(frame, 3, 2), (std::vector<COLORREF>{RGB(255, 0, 0), blue, blue, blue, blue, RGB(0, 255, 0)}));

  ASSERT_TRUE(frame.resize(3, 2));
  EXPECT_EQ(frame.surface().pixels, s.pixels);  // the same size keeps the pixels
  ASSERT_TRUE(frame.resize(1, 4));
  // Taken again after the resize, because the earlier s still describes the 3 by 2 frame.
  s = frame.surface();
  EXPECT_EQ(s.width, 1);
  EXPECT_EQ(s.height, 4);
  raster::fill(s, raster::pixel(255, 255, 255));
  EXPECT_EQ(presented(frame, 1, 4), std::vector<COLORREF>(4, RGB(255, 255, 255)));
}

TEST(IconTest, IsTheDefaultPictureWithItsAlpha) {
  const auto pixels = icon_pixels();
  ASSERT_TRUE(pixels) << pixels.error();
  const win32::UniqueIcon icon = load_icon();
  ASSERT_TRUE(icon);
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(icon.get(), &info));
  // GetIconInfo makes new bitmaps that the caller must delete, hence the two owners.
  const win32::UniqueGdi<HBITMAP> color(info.hbmColor);
  const win32::UniqueGdi<HBITMAP> mask(info.hbmMask);
  EXPECT_TRUE(info.fIcon);
  BITMAP bm{};
  ASSERT_TRUE(GetObjectW(color.get(), sizeof bm, &bm));
  EXPECT_EQ(bm.bmWidth, pixels->width);
  EXPECT_EQ(bm.bmHeight, pixels->height);
  EXPECT_EQ(bm.bmBitsPixel, 32);

  // The picture's RGBA as the bitmap's B, G, R, A bytes, row 0 on top.
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = pixels->width;
  // A negative height asks for the top row first, the order of the picture's own rows.
  bi.bmiHeader.biHeight = -pixels->height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<std::uint8_t> bgra(pixels->rgba.size());
  const win32::WindowDc screen(nullptr);
  ASSERT_EQ(GetDIBits(screen.get(), color.get(), 0, pixels->height, bgra.data(), &bi, DIB_RGB_COLORS),
            pixels->height);
  std::vector<std::uint8_t> expected = pixels->rgba;
  // Red and blue trade places, green and alpha stay: 10, 20, 30, 40 becomes 30, 20, 10, 40.
  for (std::size_t i = 0; i + 3 < expected.size(); i += 4) std::swap(expected[i], expected[i + 2]);
  EXPECT_EQ(bgra, expected);
}

}  // namespace
}  // namespace tarvo
