#include "system/window_choice.hpp"

namespace tarvo {

std::uintptr_t choose_focus_window(std::span<const std::uintptr_t> windows, std::uint32_t pid, WindowProbe& probe) {
  constexpr int kMaxTitle = 511;
  // The last one wins: searched from the end, the windows before it are never asked.
  for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
    const std::uintptr_t hwnd = *it;
    if (probe.pid_of(hwnd) != pid || !probe.is_visible(hwnd)) continue;
    const int length = probe.title_length(hwnd);
    if (length >= 1 && length <= kMaxTitle) return hwnd;
  }
  return 0;
}

namespace {

// Answers the process from the listing's memory, everything else from the system.
class RememberedOwners final : public WindowProbe {
 public:
  RememberedOwners(const std::unordered_map<std::uintptr_t, std::uint32_t>& owners, WindowProbe& probe)
      : owners_(owners), probe_(probe) {}
  std::uint32_t pid_of(std::uintptr_t hwnd) override { return owners_.at(hwnd); }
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

std::uint32_t WindowOwners::owner_of(std::uintptr_t hwnd, WindowProbe& probe) {
  if (const auto known = owners_.find(hwnd); known != owners_.end()) return known->second;
  const std::uint32_t pid = probe.pid_of(hwnd);
  if (pid == 0) return 0;  // no such window: nothing to remember
  if (owners_.size() >= kMaxRemembered) owners_.clear();
  owners_.emplace(hwnd, pid);
  return pid;
}

}  // namespace tarvo
