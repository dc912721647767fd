/*
 * Tries to put a window in front through steps of growing force, stopping at the first that works
 * and returning which one it was. Every system call goes through ForegroundControl, and
 * AttachedInput ties the joined input to a scope.
 */
#include "system/activation.hpp"

#include <optional>

namespace tarvo {

std::string_view rung_name(ForegroundRung rung) {
  switch (rung) {
    case ForegroundRung::AtOnce: return "at_once";
    case ForegroundRung::AfterKey: return "after_key";
    case ForegroundRung::AfterAttach: return "after_attach";
    case ForegroundRung::AfterTop: return "after_top";
    case ForegroundRung::Refused: return "refused";
  }
  return "refused";
}

AttachedInput::AttachedInput(ForegroundControl& control, std::uint32_t from, std::uint32_t to)
    : control_(control), from_(from), to_(to) {
  // A thread is never attached to itself, nor to no thread.
  if (from_ != 0 && to_ != 0 && from_ != to_) attached_ = control_.attach_input(from_, to_, true);
}

AttachedInput::~AttachedInput() {
  // Undoes only a join that succeeded.
  if (attached_) control_.attach_input(from_, to_, false);
}

ForegroundRung bring_to_front(std::uintptr_t window, ForegroundControl& control, SwitchOrigin origin) {
  // A success reported by set_foreground is not enough; the window must also be found in front.
  const auto arrived = [&] { return control.set_foreground(window) && control.in_front(window); };
  if (origin == SwitchOrigin::OwnInput && arrived()) return ForegroundRung::AtOnce;

  control.tap_unassigned_key();
  if (arrived()) return ForegroundRung::AfterKey;

  {
    std::optional<AttachedInput> joined;
    if (!control.foreground_hung()) joined.emplace(control, control.own_thread(), control.foreground_thread());
    control.bring_to_top(window);
    // The result is worked out while the join still holds; leaving the block then detaches it.
    if (arrived()) return joined && joined->attached() ? ForegroundRung::AfterAttach : ForegroundRung::AfterTop;
  }
  return ForegroundRung::Refused;
}

}  // namespace tarvo
