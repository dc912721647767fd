/*
 * Keeps one GDI bitmap whose memory the rasteriser writes directly and present copies to a window.
 * resize must succeed first, and it replaces the memory when the size changes, so a surface taken
 * earlier must not be used afterwards.
 */
#include "views/win32/frame_win32.hpp"

namespace tarvo {

bool DibFrame::resize(int width, int height) {
  if (bitmap_ && width == width_ && height == height_) return true;
  release();
  if (!dc_) dc_.reset(CreateCompatibleDC(nullptr));
  if (!dc_) return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = width;
  bi.bmiHeader.biHeight = -height;  // top-down
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_.reset(CreateDIBSection(dc_.get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap_ || !bits) {
    // With no bitmap kept, the next resize tries again even at the same size.
    bitmap_.reset();
    return false;
  }
  selected_.emplace(dc_.get(), bitmap_.get());
  bits_ = static_cast<raster::Pixel*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void DibFrame::present(HDC target) const {
  if (bitmap_) BitBlt(target, 0, 0, width_, height_, dc_.get(), 0, 0, SRCCOPY);
}

void DibFrame::release() {
  // Deselects the bitmap first, since GDI does not delete one that is still selected into a DC.
  selected_.reset();
  bitmap_.reset();
  bits_ = nullptr;
  width_ = height_ = 0;
}

}  // namespace tarvo
