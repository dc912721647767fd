// An object that belongs to the thread that made it: Win32 windows, hooks and
// hotkeys deliver only to their creating thread, and their owners must be used
// there. A member of this type remembers that thread; assert_here() checks
// the caller in debug builds and costs nothing in release builds.
#pragma once

#include <cassert>
#include <thread>

namespace tarvo {

class ThreadAffinity {
 public:
  ThreadAffinity() noexcept : owner_(std::this_thread::get_id()) {}

  // The thread that made the owner.
  std::thread::id owner() const noexcept { return owner_; }
  bool is_here() const noexcept { return std::this_thread::get_id() == owner_; }

  // Debug builds stop when called from any other thread.
  void assert_here() const noexcept {
#ifndef NDEBUG
    assert(is_here() && "used off the thread that made it");
#endif
  }

 private:
  std::thread::id owner_;
};

}  // namespace tarvo
