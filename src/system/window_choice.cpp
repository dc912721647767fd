#include "system/window_choice.hpp"

namespace tarvo {

std::uintptr_t choose_focus_window(std::span<const std::uintptr_t> windows, std::uint32_t pid, WindowProbe& probe) {
  constexpr int kMaxTitle = 511;
  std::uintptr_t chosen = 0;
  for (const std::uintptr_t hwnd : windows) {
    if (probe.pid_of(hwnd) != pid || !probe.is_visible(hwnd)) continue;
    const int length = probe.title_length(hwnd);
    if (length >= 1 && length <= kMaxTitle) chosen = hwnd;
  }
  return chosen;
}

}  // namespace tarvo
