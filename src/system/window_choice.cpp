#include "system/window_choice.hpp"

#include <algorithm>

namespace tarvo {

namespace {

// Visible and titled: a window that can take a client's focus. The title is
// read last, being the costly read.
bool focusable(std::uintptr_t hwnd, WindowProbe& probe) {
  constexpr int kMaxTitle = 511;
  if (!probe.is_visible(hwnd)) return false;
  const int length = probe.title_length(hwnd);
  return length >= 1 && length <= kMaxTitle;
}

}  // namespace

std::uintptr_t choose_focus_window(std::span<const std::uintptr_t> windows, std::uint32_t pid, WindowProbe& probe) {
  // The last one wins: searched from the end, the windows before it are never asked.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    if (probe.pid_of(*it) == pid && focusable(*it, probe)) return *it;
  }
  return 0;
}

std::vector<std::uintptr_t> game_windows_of(std::span<const std::uintptr_t> windows,
                                            std::span<const std::uint32_t> pids, WindowProbe& probe) {
  std::vector<std::uintptr_t> found;
  if (pids.empty()) return found;
  for (const std::uintptr_t hwnd : windows) {
    if (std::find(pids.begin(), pids.end(), probe.pid_of(hwnd)) != pids.end() && focusable(hwnd, probe)) {
      found.push_back(hwnd);
    }
  }
  return found;
}

namespace {

// Answers the process from the listing's memory (the system for a window the
// listing did not have), everything else from the system.
class RememberedOwners final : public WindowProbe {
 public:
  RememberedOwners(const std::unordered_map<std::uintptr_t, std::uint32_t>& owners, WindowProbe& probe)
      : owners_(owners), probe_(probe) {}
  std::uint32_t pid_of(std::uintptr_t hwnd) override {
    const auto known = owners_.find(hwnd);
    return known != owners_.end() ? known->second : probe_.pid_of(hwnd);
  }
  bool is_visible(std::uintptr_t hwnd) override { return probe_.is_visible(hwnd); }
  int title_length(std::uintptr_t hwnd) override { return probe_.title_length(hwnd); }

 private:
  const std::unordered_map<std::uintptr_t, std::uint32_t>& owners_;
  WindowProbe& probe_;
};

}  // namespace

std::uintptr_t WindowOwners::choose(std::span<const std::uintptr_t> windows, std::uint32_t pid, WindowProbe& probe) {
  std::unordered_map<std::uintptr_t, std::uint32_t> current;
  current.reserve(windows.size());
  for (const std::uintptr_t hwnd : windows) {
    const auto known = owners_.find(hwnd);
    current.emplace(hwnd, known != owners_.end() ? known->second : probe.pid_of(hwnd));
  }
  owners_ = std::move(current);
  RememberedOwners remembered(owners_, probe);
  return choose_focus_window(windows, pid, remembered);
}

std::vector<std::uintptr_t> WindowOwners::windows_of(std::span<const std::uintptr_t> windows,
                                                     std::span<const std::uint32_t> pids, WindowProbe& probe) {
  RememberedOwners remembered(owners_, probe);
  return game_windows_of(windows, pids, remembered);
}

std::uint32_t WindowOwners::owner_of(std::uintptr_t hwnd, WindowProbe& probe) {
  if (const auto known = owners_.find(hwnd); known != owners_.end()) return known->second;
  const std::uint32_t pid = probe.pid_of(hwnd);
  if (pid == 0) return 0;  // no such window: nothing to remember
  if (owners_.size() >= kMaxRemembered) owners_.clear();
  owners_.emplace(hwnd, pid);
  return pid;
}

}  // namespace tarvo
