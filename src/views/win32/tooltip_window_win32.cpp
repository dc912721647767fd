/*
 * Keeps one pop-up window in step with the tooltip the bar wants at the moment. create() must
 * succeed first; until then the other methods show nothing. follow() does the regular work: it
 * turns the request into screen rectangles, stops when they match on_screen_, and otherwise
 * measures, draws into frame_, places and shows. The drawn pixels stay in frame_, and window_proc
 * presents them at each WM_PAINT. shown_ and on_screen_ are cleared together wherever the window
 * is hidden or lost.
 */
#include "views/win32/tooltip_window_win32.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "log/logging.hpp"
#include "os/win32/monitors.hpp"
#include "os/win32/text.hpp"
#include "views/tooltip_placement.hpp"

namespace tarvo {

namespace {

constexpr wchar_t kTooltipClassName[] = L"TarvoRozuTooltip";

}  // namespace

std::expected<void, std::string> TooltipWindow::create(HWND owner) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TooltipWindow::window_proc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kTooltipClassName;
  // A class still registered from an earlier create() will do, so only other errors end here.
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected(fmt::format("TooltipClassRegistration({})", win32::os_error_diag(GetLastError())));
  }
  // Layered and transparent: the system passes every click to the window
  // beneath; a tool window owned by the bar: no taskbar button, above the bar.
  window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_LAYERED,
                                kTooltipClassName, L"", WS_POPUP, 0, 0, 1, 1, owner, nullptr, instance, this));
  if (!window_) return std::unexpected(fmt::format("TooltipWindowCreation({})", win32::os_error_diag(GetLastError())));
  // Opaque: a layered window shows nothing before its attributes are set.
  SetLayeredWindowAttributes(window_.get(), 0, 255, LWA_ALPHA);
  return {};
}

// Sizes frame_ before handing out its surface. show_at() later takes the window's size from that
// same frame, so call this and draw first.
std::optional<raster::Surface> TooltipWindow::pixels(int width, int height) {
  if (!window_ || !frame_.resize(width, height)) return std::nullopt;
  return frame_.surface();
}

void TooltipWindow::show_at(ScreenPoint at) {
  if (!window_) return;
  const raster::Surface surface = frame_.surface();
  SetWindowPos(window_.get(), HWND_TOPMOST, at.x, at.y, surface.width, surface.height,
               SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER);
  // A new text may keep the old size and place, where SetWindowPos alone need not repaint.
  // UpdateWindow sends WM_PAINT at once, so the new frame is presented before this returns.
  InvalidateRect(window_.get(), nullptr, FALSE);
  UpdateWindow(window_.get());
  shown_ = true;
}

void TooltipWindow::hide() {
  on_screen_.reset();
  if (!window_ || !shown_) return;
  ShowWindow(window_.get(), SW_HIDE);
  shown_ = false;
  TZ_DEBUG("tarvo_rozu::ui", "Tooltip hidden");
}

void TooltipWindow::follow(const std::optional<BarTooltip>& wanted, HWND bar, int bar_height, const ImFont* font,
                           float scale) {
  if (!wanted || !font || !window_) {
    hide();
    return;
  }
  // The hovered item and the bar on the screen: the view's coordinates are
  // the bar window's client pixels, the bar its window's top rows.
  POINT origin{0, 0};
  ClientToScreen(bar, &origin);
  // Rounded outwards, so partly covered pixels count: min.x 10.4 and max.x 50.2 give left 10 and
  // width 51 - 10 = 41.
  const auto left = static_cast<int>(std::floor(wanted->min.x));
  const auto top = static_cast<int>(std::floor(wanted->min.y));
  const PhysicalRect tab{origin.x + left, origin.y + top, static_cast<int>(std::ceil(wanted->max.x)) - left,
                         static_cast<int>(std::ceil(wanted->max.y)) - top};
  RECT window{};
  GetWindowRect(bar, &window);
  const PhysicalRect bar_rect{window.left, window.top, window.right - window.left,
                              std::min<int>(bar_height, window.bottom - window.top)};
  const Shown asked{wanted->text, tab, bar_rect, scale};
  // The rectangles are in screen pixels, so moving the bar also counts as a change, though the
  // text is the same.
  if (shown_ && on_screen_ == asked) return;

  const TooltipSize size = tooltip_size(wanted->text, *font, scale);
  const auto work = win32::work_area_nearest(POINT{tab.x + tab.width / 2, tab.y + tab.height / 2});
  const auto surface = work ? pixels(size.width, size.height) : std::nullopt;
  if (!surface) {
    hide();
    return;
  }
  draw_tooltip(*surface, wanted->text, *font, scale);
  const ScreenPoint at = tooltip_origin(TooltipPlacement{
      .tab = tab,
      .bar = bar_rect,
      .work = {work->left, work->top, work->right - work->left, work->bottom - work->top},
      .width = size.width,
      .height = size.height,
      .gap = tooltip_gap(scale),
  });
  show_at(at);
  // Recorded only once shown, so an attempt that gave up above is made again on the next call.
  on_screen_ = asked;
  TZ_DEBUG("tarvo_rozu::ui", "Tooltip shown", log::kv("x", at.x), log::kv("y", at.y), log::kv("width", size.width),
           log::kv("height", size.height), log::kv("lines", 1 + std::count(wanted->text.begin(), wanted->text.end(), '\n')));
}

void TooltipWindow::destroy() {
  window_.reset();
  shown_ = false;
  on_screen_.reset();
}

LRESULT CALLBACK TooltipWindow::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // This message carries the object given to CreateWindowExW. A message that comes before it finds
  // a null self, hence the checks below.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  auto* self = reinterpret_cast<TooltipWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the pointer goes through to the window beneath
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;  // every pixel comes from the frame
    case WM_NCDESTROY:
      // The last message, also when the owner's destruction takes the window.
      if (self && self->window_.get() == hwnd) {
        // The system is already destroying the window, so the handle is given up rather than
        // destroyed a second time.
        self->window_.release();
        self->shown_ = false;
        self->on_screen_.reset();
      }
      return DefWindowProcW(hwnd, msg, wp, lp);
    case WM_PAINT: {
      const win32::PaintDc dc(hwnd);
      if (self) self->frame_.present(dc.get());
      return 0;
    }
    default:
      return DefWindowProcW(hwnd, msg, wp, lp);
  }
}

}  // namespace tarvo
