// Mouse buttons as hotkeys: the buttons bound now, and the low-level mouse
// hook's decision for each button event. Everything here runs inside the
// hook's callback on the hotkey thread: no allocation, no lock, no log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace tarvo {

enum class MouseButton : std::uint8_t { Left, Right, Middle, Side1, Side2, Other };

struct MouseButtonEvent {
  MouseButton button = MouseButton::Other;
  bool down = false;
};

// What the hook does with one event: swallow it or pass it on, and the
// binding whose press it is (to be posted to the hotkey thread's window).
struct MouseVerdict {
  bool swallow = false;
  std::optional<std::uint32_t> press;  // hotkey_id of the modifiers and the button
  std::uint32_t virtual_key = 0;
};

// The presses the hook took, for the hotkey thread's own loop: the hook runs
// on that thread, inside its message calls, so nothing crosses a thread.
class PendingPresses {
 public:
  static constexpr std::size_t kCapacity = 32;
  struct Press {
    std::uint32_t id = 0;
    std::uint32_t virtual_key = 0;
  };
  // False when full (the press is dropped: 32 presses between two turns of the loop).
  bool push(Press press) {
    if (count_ == kCapacity) return false;
    items_[count_++] = press;
    return true;
  }
  template <class F>
  void drain(F&& take) {
    for (std::size_t i = 0; i < count_; ++i) take(items_[i]);
    count_ = 0;
  }
  bool empty() const { return count_ == 0; }

 private:
  std::array<Press, kCapacity> items_{};
  std::size_t count_ = 0;
};

class MouseButtons {
 public:
  static constexpr std::size_t kMaxBindings = 64;

  // Bindings by hotkey_id; false when the table is full or `id` is no mouse button's.
  bool add(std::uint32_t id);
  void remove(std::uint32_t id);
  bool empty() const { return count_ == 0; }

  // Left and right always pass. A bound middle or side button's press (with
  // exactly the modifiers held) is swallowed and reported, and so is that
  // button's release; everything else passes. `paused`: every event passes.
  MouseVerdict decide(MouseButtonEvent event, std::uint32_t modifiers, bool paused);

  // A new hook starts with no press swallowed: the release of a press taken
  // by a hook that Windows removed since never came, and must not take the
  // release of a later press with it.
  void forget_swallowed() { swallowed_ = {}; }

 private:
  std::array<std::uint32_t, kMaxBindings> ids_{};
  std::size_t count_ = 0;
  std::array<bool, 3> swallowed_{};  // middle, side 1, side 2: their press was swallowed
};

}  // namespace tarvo
