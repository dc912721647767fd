// Which top-level window brings a game client to the front, apart from the
// operating system: the reads it takes are asked of a small probe, in the
// order that costs least.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace tarvo {

// What the choice reads of one top-level window. Each read is a system call;
// reading the title of a window of this program sends its thread a message.
class WindowProbe {
 public:
  virtual ~WindowProbe() = default;
  virtual std::uint32_t pid_of(std::uintptr_t hwnd) = 0;
  virtual bool is_visible(std::uintptr_t hwnd) = 0;
  // Length of the title as GetWindowTextW reports it into a 512-unit buffer.
  virtual int title_length(std::uintptr_t hwnd) = 0;
};

// Of the windows in the order the system enumerates them, the last one that
// is visible, has a title of 1 to 511 units and belongs to process `pid`; 0
// when there is none. The process is compared first and the title read last,
// so only the target's own windows are ever asked for their title, and the
// search runs from the end, so none before the chosen one is asked at all.
std::uintptr_t choose_focus_window(std::span<const std::uintptr_t> windows, std::uint32_t pid, WindowProbe& probe);

// Of the windows in the order the system enumerates them, every one that
// choose_focus_window could pick for one of `pids` (visible, with a title of 1
// to 511 units), in that order. The process is compared first, so only those
// processes' windows are asked anything more.
std::vector<std::uintptr_t> game_windows_of(std::span<const std::uintptr_t> windows,
                                            std::span<const std::uint32_t> pids, WindowProbe& probe);

// The same choice, with the process of every window seen in an earlier call
// taken from memory: a window's process never changes while the window
// exists, and asking it of another process's window is the costly read under
// Wine. `windows` is the whole current list; the windows no longer in it are
// forgotten, so a window handle that is used again is asked anew.
class WindowOwners {
 public:
  std::uintptr_t choose(std::span<const std::uintptr_t> windows, std::uint32_t pid, WindowProbe& probe);
  // game_windows_of with the processes from memory; a window not seen by the
  // last choice is asked (and not remembered: the next choice lists anew).
  std::vector<std::uintptr_t> windows_of(std::span<const std::uintptr_t> windows, std::span<const std::uint32_t> pids,
                                         WindowProbe& probe);
  // The process of one window, remembered once asked. Between two choices
  // (which forget the windows that went) at most kMaxRemembered windows are
  // kept; past that the memory starts afresh.
  std::uint32_t owner_of(std::uintptr_t hwnd, WindowProbe& probe);
  void clear() { owners_.clear(); }

  static constexpr std::size_t kMaxRemembered = 1024;

 private:
  std::unordered_map<std::uintptr_t, std::uint32_t> owners_;
};

}  // namespace tarvo
