// What the hotkey thread tells the bar about its registrations: why the
// system refused a key, and when a report is due (after each load and
// reload, to a bar that connects, and whenever the refused keys change).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "hotkeys/commands.hpp"

namespace tarvo {

// RegisterHotKey's error for a combination that another program holds.
inline constexpr std::uint32_t kErrorHotkeyAlreadyRegistered = 1409;

// F12 without modifiers: Windows keeps it for debuggers at all times, so no
// program may register it.
bool kept_by_windows(std::uint32_t modifiers, std::uint32_t virtual_key);
// The reason for the system error of a RegisterHotKey that failed.
RefusalReason refusal_of_error(std::uint32_t os_error);
// The reason as log fields print it: "held_by_other", "kept_by_windows", "other".
std::string_view refusal_reason_name(RefusalReason reason);

// The hotkey thread's record of each key it tried, and its reports. The
// thread tells it every registration's outcome and every command it applies.
class RegistrationReports {
 public:
  // One registration tried: taken (nothing), or refused for a reason.
  void attempted(std::uint32_t id, std::optional<RefusalReason> refused);
  // Before a command: a reload forgets the keys of before.
  void before(const HotkeyCommand& command);
  // After a command: a load or a reload is reported (a reload's report says
  // so); new bar signals are told where things stand, once a load happened.
  void after(const HotkeyCommand& command);
  // After keys came or went without a command (the window in front changed):
  // reported when the refused keys changed since the last report.
  void settle();

 private:
  void send(bool answers_reload);

  std::vector<KeyRefusal> refused_;
  std::vector<KeyRefusal> reported_;
  bool loaded_ = false;
  std::function<void(RegistrationReport)> sink_;
};

}  // namespace tarvo
