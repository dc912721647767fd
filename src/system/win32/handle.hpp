// Owning wrappers for Win32 handles: the handle is closed exactly once, when
// the owner goes away, on every path.
#pragma once

#include <windows.h>

#include <utility>

namespace tarvo::win32 {

// Closes with CloseHandle. `Invalid` is the value the creating call returns on
// failure: nullptr for OpenProcess and friends, INVALID_HANDLE_VALUE for
// CreateFileW. Both are treated as empty either way.
class UniqueHandle {
 public:
  UniqueHandle() noexcept = default;
  explicit UniqueHandle(HANDLE h) noexcept : h_(h) {}
  UniqueHandle(UniqueHandle&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  ~UniqueHandle() { reset(); }

  static bool is_valid(HANDLE h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  explicit operator bool() const noexcept { return is_valid(h_); }
  HANDLE get() const noexcept { return h_; }
  HANDLE release() noexcept { return std::exchange(h_, nullptr); }

  // Closes the current handle (if any) and takes `h`. Returns false when
  // CloseHandle failed; the old handle is given up either way.
  bool reset(HANDLE h = nullptr) noexcept {
    const HANDLE old = std::exchange(h_, h);
    return is_valid(old) ? CloseHandle(old) != 0 : true;
  }

 private:
  HANDLE h_ = nullptr;
};

// A GDI object (bitmap, font, ...), deleted with DeleteObject.
template <class T>
class UniqueGdi {
 public:
  UniqueGdi() noexcept = default;
  explicit UniqueGdi(T h) noexcept : h_(h) {}
  UniqueGdi(UniqueGdi&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  UniqueGdi& operator=(UniqueGdi&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  UniqueGdi(const UniqueGdi&) = delete;
  UniqueGdi& operator=(const UniqueGdi&) = delete;
  ~UniqueGdi() { reset(); }
  explicit operator bool() const noexcept { return h_ != nullptr; }
  T get() const noexcept { return h_; }
  bool reset(T h = nullptr) noexcept {
    const T old = std::exchange(h_, h);
    return old ? DeleteObject(old) != 0 : true;
  }

 private:
  T h_ = nullptr;
};

// A memory device context, deleted with DeleteDC.
class UniqueDc {
 public:
  UniqueDc() noexcept = default;
  explicit UniqueDc(HDC h) noexcept : h_(h) {}
  UniqueDc(UniqueDc&& other) noexcept : h_(std::exchange(other.h_, nullptr)) {}
  UniqueDc& operator=(UniqueDc&& other) noexcept {
    if (this != &other) reset(std::exchange(other.h_, nullptr));
    return *this;
  }
  UniqueDc(const UniqueDc&) = delete;
  UniqueDc& operator=(const UniqueDc&) = delete;
  ~UniqueDc() { reset(); }
  explicit operator bool() const noexcept { return h_ != nullptr; }
  HDC get() const noexcept { return h_; }
  bool reset(HDC h = nullptr) noexcept {
    const HDC old = std::exchange(h_, h);
    return old ? DeleteDC(old) != 0 : true;
  }

 private:
  HDC h_ = nullptr;
};

}  // namespace tarvo::win32
