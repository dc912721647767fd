// The window of the bar's tooltips: a borderless pop-up owned by the bar,
// above every window, that never takes the focus or a click (the pointer goes
// through it to what lies beneath) and has no taskbar button. Its pixels come
// from the software rasteriser, like the bar's (views/tooltip draws them).
#pragma once

#include <windows.h>

#include <expected>
#include <optional>
#include <string>

#include "base/win32/handle.hpp"
#include "views/raster.hpp"
#include "views/settings/placement.hpp"
#include "views/tooltip.hpp"
#include "views/win32/frame_win32.hpp"

namespace tarvo {

class TooltipWindow {
 public:
  TooltipWindow() = default;
  TooltipWindow(const TooltipWindow&) = delete;
  TooltipWindow& operator=(const TooltipWindow&) = delete;

  // Makes the hidden window, owned by `owner` (destroy it before the owner).
  std::expected<void, std::string> create(HWND owner);
  // The pixels to draw into, `width` × `height`; nothing without a window or
  // when the system could not make them.
  std::optional<raster::Surface> pixels(int width, int height);
  // Shows the pixels drawn with its top-left corner at `at` (screen, physical
  // pixels), without activating it.
  void show_at(ScreenPoint at);
  void hide();
  bool shown() const { return shown_; }
  // Shows the tooltip the bar's frame asked for (none: hides it): drawn in
  // `font` at the bar's scale, placed against the bar (the top `bar_height`
  // pixels of its window: an open panel below may be covered) and the tab in
  // the work area of the tab's monitor. Drawn and placed again only when what
  // is asked for changed.
  void follow(const std::optional<BarTooltip>& wanted, HWND bar, int bar_height, const ImFont* font, float scale);
  // The window goes (its owner's destruction takes it too: call this first).
  void destroy();

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  win32::UniqueWindow window_;
  DibFrame frame_;
  bool shown_ = false;
  // What the shown window holds, and where it was placed from.
  struct Shown {
    std::string text;
    PhysicalRect tab;
    PhysicalRect bar;
    float scale = 0;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  std::optional<Shown> on_screen_;
};

}  // namespace tarvo
