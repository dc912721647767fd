// The frame's pixels: a top-down 32-bit DIB section selected into a memory
// DC, which the software rasteriser draws into and WM_PAINT copies to the
// window with GDI. Recreated when the window's size changes.
#pragma once

#include <optional>

#include "base/win32/handle.hpp"
#include "views/raster.hpp"

namespace tarvo {

class DibFrame {
 public:
  // Makes the pixels `width` × `height` (kept when the size is the same);
  // false when the system could not make them, leaving no pixels.
  bool resize(int width, int height);

  // The pixels to draw into; empty before the first successful resize.
  raster::Surface surface() const { return raster::Surface{bits_, width_, height_, width_}; }

  // Copies the pixels to `target` at its top-left corner.
  void present(HDC target) const;

 private:
  void release();

  // Declared in this order so that the bitmap leaves the DC before either is deleted.
  win32::UniqueDc dc_;
  win32::UniqueGdi<HBITMAP> bitmap_;
  std::optional<win32::SelectedObject> selected_;
  raster::Pixel* bits_ = nullptr;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tarvo
