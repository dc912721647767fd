// Bringing a chosen window to the front when the system may refuse it. The
// system lets a program take the front only in some moments (after input it
// counts, while no other program holds the foreground lock); a refusal is
// silent apart from a blinking taskbar button. The steps taken are asked of a
// small interface, so the order and the clean-up hold apart from the system.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvo {

// What bringing a window to the front asks of the operating system.
class ForegroundControl {
 public:
  virtual ~ForegroundControl() = default;
  // SetForegroundWindow.
  virtual bool set_foreground(std::uintptr_t window) = 0;
  // Whether the window, or another window of its process, is in front now,
  // or on its way there: false only while another process's window is.
  virtual bool in_front(std::uintptr_t window) = 0;
  // A press and release of a key no keyboard has (0xE8) through SendInput:
  // input the system counts, which lifts the foreground lock.
  virtual void tap_unassigned_key() = 0;
  // The thread of the window in front (0 when there is none) and the
  // calling thread.
  virtual std::uint32_t foreground_thread() = 0;
  virtual std::uint32_t own_thread() = 0;
  // AttachThreadInput(from, to, attach).
  virtual bool attach_input(std::uint32_t from, std::uint32_t to, bool attach) = 0;
  // BringWindowToTop (in a form that never waits for the window's thread).
  virtual void bring_to_top(std::uintptr_t window) = 0;
  // Whether the window in front has stopped answering (IsHungAppWindow).
  // Joined to its thread, SetForegroundWindow would wait for it to handle
  // its deactivation.
  virtual bool foreground_hung() = 0;
};

// What started a switch, as far as the system's foreground rules go.
enum class SwitchOrigin : std::uint8_t {
  // Input this program received: a registered key's WM_HOTKEY, a click on
  // the bar. The process that received the last input event may set the
  // foreground, so the first SetForegroundWindow is expected to work.
  OwnInput,
  // A mouse button that the low-level hook swallowed: the press reached no
  // thread's queue, this program did not receive the last input event, and
  // a first SetForegroundWindow would be refused (and the target's taskbar
  // button would blink). Such a switch starts with the unassigned key.
  SwallowedInput,
};

// The step after which the window was in front, or Refused after the last.
// AfterTop: the last step, taken without the join (no other thread in front,
// the window in front hung, or the join refused).
enum class ForegroundRung : std::uint8_t { AtOnce, AfterKey, AfterAttach, AfterTop, Refused };

std::string_view rung_name(ForegroundRung rung);

// The calling thread's input joined to another thread's for as long as this
// object lives: detached on every way out of the scope that made it.
class AttachedInput {
 public:
  AttachedInput(ForegroundControl& control, std::uint32_t from, std::uint32_t to);
  ~AttachedInput();
  AttachedInput(const AttachedInput&) = delete;
  AttachedInput& operator=(const AttachedInput&) = delete;
  bool attached() const { return attached_; }

 private:
  ForegroundControl& control_;
  std::uint32_t from_;
  std::uint32_t to_;
  bool attached_ = false;
};

// Brings `window` to the front and checks that it is there; when it is not,
// climbs the ladder: (1) an unassigned key's press and release, then
// SetForegroundWindow again; (2) the input joined to the thread in front,
// BringWindowToTop and SetForegroundWindow, the input detached again. The
// join is left out while the window in front is hung: that step then never
// waits on it. A switch from swallowed input starts at (1). A window in front
// at once costs one SetForegroundWindow and one check.
ForegroundRung bring_to_front(std::uintptr_t window, ForegroundControl& control,
                              SwitchOrigin origin = SwitchOrigin::OwnInput);

}  // namespace tarvo
