// Owning wrappers for Win32 handles: the handle is closed exactly once, when
// the owner goes away, on every path.
#pragma once

#include <windows.h>

#include <utility>

namespace tarvo::win32 {

// Owns one handle described by `Traits`:
//   handle_type                 the handle's type
//   static handle_type empty()  the value an owner without a handle holds
//   static bool is_valid(h)     false for every value the creating call
//                               returns on failure (never closed)
//   static bool close(h)        releases a valid handle; false when that failed
template <class Traits>
class UniqueResource {
 public:
  using handle_type = typename Traits::handle_type;

  UniqueResource() noexcept = default;
  explicit UniqueResource(handle_type h) noexcept : h_(h) {}
  UniqueResource(UniqueResource&& other) noexcept : h_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { reset(); }

  static bool is_valid(handle_type h) noexcept { return Traits::is_valid(h); }
  explicit operator bool() const noexcept { return is_valid(h_); }
  handle_type get() const noexcept { return h_; }
  // Gives the handle up without closing it.
  handle_type release() noexcept { return std::exchange(h_, Traits::empty()); }

  // Closes the current handle (if any) and takes `h`. Returns false when
  // closing failed; the old handle is given up either way.
  bool reset(handle_type h = Traits::empty()) noexcept {
    const handle_type old = std::exchange(h_, h);
    return is_valid(old) ? Traits::close(old) : true;
  }

 private:
  handle_type h_ = Traits::empty();
};

// Handles whose only failure value is nullptr.
template <class H>
struct NullableHandleTraits {
  using handle_type = H;
  static constexpr H empty() noexcept { return nullptr; }
  static bool is_valid(H h) noexcept { return h != nullptr; }
};

// A kernel object, closed with CloseHandle. The creating calls return nullptr
// (OpenProcess, CreateEventW and friends) or INVALID_HANDLE_VALUE
// (CreateFileW) on failure: both are treated as empty.
struct KernelHandleTraits {
  using handle_type = HANDLE;
  static constexpr HANDLE empty() noexcept { return nullptr; }
  static bool is_valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static bool close(HANDLE h) noexcept { return CloseHandle(h) != 0; }
};

// A GDI object (bitmap, font, ...), deleted with DeleteObject.
template <class T>
struct GdiObjectTraits : NullableHandleTraits<T> {
  static bool close(T h) noexcept { return DeleteObject(h) != 0; }
};

// A memory device context (CreateCompatibleDC), deleted with DeleteDC.
struct MemoryDcTraits : NullableHandleTraits<HDC> {
  static bool close(HDC h) noexcept { return DeleteDC(h) != 0; }
};

// An icon made by the program (CreateIconIndirect), destroyed with DestroyIcon.
struct IconTraits : NullableHandleTraits<HICON> {
  static bool close(HICON h) noexcept { return DestroyIcon(h) != 0; }
};

// A window of this program, destroyed with DestroyWindow. Only the thread
// that created a window can destroy it: its owner lives on that thread.
struct WindowTraits : NullableHandleTraits<HWND> {
  static bool close(HWND h) noexcept { return DestroyWindow(h) != 0; }
};

// A window-event hook, removed with UnhookWinEvent (on the thread that set it,
// for an out-of-context hook).
struct WinEventHookTraits : NullableHandleTraits<HWINEVENTHOOK> {
  static bool close(HWINEVENTHOOK h) noexcept { return UnhookWinEvent(h) != 0; }
};

struct WindowsHookTraits : NullableHandleTraits<HHOOK> {
  static bool close(HHOOK h) noexcept { return UnhookWindowsHookEx(h) != 0; }
};

// An opened registry key (RegOpenKeyExW, RegCreateKeyExW), closed with RegCloseKey.
struct RegistryKeyTraits : NullableHandleTraits<HKEY> {
  static bool close(HKEY h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }
};

// A menu that no window owns (CreatePopupMenu), destroyed with DestroyMenu.
struct MenuTraits : NullableHandleTraits<HMENU> {
  static bool close(HMENU h) noexcept { return DestroyMenu(h) != 0; }
};

using UniqueHandle = UniqueResource<KernelHandleTraits>;
using UniqueWindow = UniqueResource<WindowTraits>;
using UniqueWinEventHook = UniqueResource<WinEventHookTraits>;
using UniqueWindowsHook = UniqueResource<WindowsHookTraits>;
// An event is a kernel object like any other; the name says what it holds.
using UniqueEvent = UniqueHandle;
template <class T>
using UniqueGdi = UniqueResource<GdiObjectTraits<T>>;
using UniqueDc = UniqueResource<MemoryDcTraits>;
using UniqueIcon = UniqueResource<IconTraits>;
using UniqueRegistryKey = UniqueResource<RegistryKeyTraits>;
using UniqueMenu = UniqueResource<MenuTraits>;

// A window's device context (GetDC; nullptr: the screen's), given back with
// ReleaseDC, which needs the window as well.
class WindowDc {
 public:
  explicit WindowDc(HWND window) noexcept : window_(window), dc_(GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  explicit operator bool() const noexcept { return dc_ != nullptr; }
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// The device context of one WM_PAINT: BeginPaint, and EndPaint when it goes.
class PaintDc {
 public:
  explicit PaintDc(HWND window) noexcept : window_(window), dc_(BeginPaint(window, &paint_)) {}
  PaintDc(const PaintDc&) = delete;
  PaintDc& operator=(const PaintDc&) = delete;
  ~PaintDc() { EndPaint(window_, &paint_); }
  HDC get() const noexcept { return dc_; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
  HDC dc_;
};

// An object selected into a device context for the guard's lifetime: the
// one selected before goes back when the guard goes, before the object or the
// context it was selected into may be deleted.
class SelectedObject {
 public:
  SelectedObject(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
  SelectedObject(const SelectedObject&) = delete;
  SelectedObject& operator=(const SelectedObject&) = delete;
  ~SelectedObject() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace tarvo::win32
