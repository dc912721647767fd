/*
 * Keeps the bound ids packed in the first `count_` places of a fixed array and judges button
 * events against them. A press must match modifiers and button together, and taking it marks the
 * button's slot. The release is judged by that mark alone, so modifiers let go in between don't
 * matter.
 */
#include "hotkeys/mouse_buttons.hpp"

#include <algorithm>
#include <utility>

#include "models/hotkey.hpp"

namespace tarvo {

namespace {

// The button's slot in `swallowed_` and its virtual-key code; none for left, right and others.
std::optional<std::size_t> slot_of(MouseButton button) {
  switch (button) {
    case MouseButton::Middle: return 0;
    case MouseButton::Side1: return 1;
    case MouseButton::Side2: return 2;
    default: return std::nullopt;
  }
}

// Indexed by the slot from `slot_of`, so both must keep the same order.
constexpr std::array<std::uint32_t, 3> kKeys{kVkMiddleButton, kVkSideButton1, kVkSideButton2};

}  // namespace

bool MouseButtons::add(std::uint32_t id) {
  if (!is_mouse_key(id & 0xFFFFu)) return false;
  const auto end = ids_.begin() + static_cast<std::ptrdiff_t>(count_);
  // A duplicate counts as added, even when the table is full.
  if (std::find(ids_.begin(), end, id) != end) return true;
  if (count_ == kMaxBindings) return false;
  ids_[count_++] = id;
  return true;
}

void MouseButtons::remove(std::uint32_t id) {
  const auto end = ids_.begin() + static_cast<std::ptrdiff_t>(count_);
  const auto it = std::find(ids_.begin(), end, id);
  // The last id fills the gap, so order isn't kept: removing A from A, B, C leaves C, B.
  if (it == end) return;
  *it = ids_[--count_];
}

MouseVerdict MouseButtons::decide(MouseButtonEvent event, std::uint32_t modifiers, bool paused) {
  const std::optional<std::size_t> slot = slot_of(event.button);
  if (!slot) return {};
  if (!event.down) {
    // The release of a swallowed press goes too, even if the binding went meanwhile.
    const bool swallow = std::exchange(swallowed_[*slot], false);
    return {swallow, std::nullopt, kKeys[*slot]};
  }
  // Checked after the release branch, so a pause that starts while a button is held doesn't let a
  // lone release through.
  if (paused) return {};
  const std::uint32_t id = hotkey_id(modifiers, kKeys[*slot]);
  const auto end = ids_.begin() + static_cast<std::ptrdiff_t>(count_);
  if (std::find(ids_.begin(), end, id) == end) return {};
  swallowed_[*slot] = true;
  return {true, id, kKeys[*slot]};
}

}  // namespace tarvo
