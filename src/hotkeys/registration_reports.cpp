/*
 * Keeps the list of refused hotkeys and sends it to the bar's sink when a report is due. Outcomes
 * enter through `attempted`, while `before` and `after` bracket a command. For a reload the order
 * matters: `before` clears the list, the attempts fill it again, and `after` sends it.
 */
#include "hotkeys/registration_reports.hpp"

#include <algorithm>
#include <type_traits>
#include <variant>

namespace tarvo {

namespace {
constexpr std::uint32_t kVkF12 = 0x7B;
}  // namespace

bool kept_by_windows(std::uint32_t modifiers, std::uint32_t virtual_key) {
  // Any one of the three modifiers is enough to lift this: Shift+F12 gives false.
  return virtual_key == kVkF12 && (modifiers & (ModAlt | ModControl | ModShift)) == 0;
}

RefusalReason refusal_of_error(std::uint32_t os_error) {
  return os_error == kErrorHotkeyAlreadyRegistered ? RefusalReason::HeldByOther : RefusalReason::Other;
}

std::string_view refusal_reason_name(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::HeldByOther: return "held_by_other";
    case RefusalReason::KeptByWindows: return "kept_by_windows";
    case RefusalReason::Other: break;
  }
  return "other";
}

void RegistrationReports::attempted(std::uint32_t id, std::optional<RefusalReason> refused) {
  const auto it = std::find_if(refused_.begin(), refused_.end(), [id](const KeyRefusal& k) { return k.id == id; });
  if (!refused) {
    if (it != refused_.end()) refused_.erase(it);
  } else if (it != refused_.end()) {
    // Changed in place, so each id has one entry and a repeated refusal leaves the list equal to
    // the last report.
    it->reason = *refused;
  } else {
    refused_.push_back(KeyRefusal{id, *refused});
  }
}

void RegistrationReports::before(const HotkeyCommand& command) {
  if (std::holds_alternative<HotkeyReload>(command)) refused_.clear();
}

void RegistrationReports::after(const HotkeyCommand& command) {
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HotkeyRegister> || std::is_same_v<C, HotkeyReload>) {
          loaded_ = true;
          send(std::is_same_v<C, HotkeyReload>);
        } else if constexpr (std::is_same_v<C, HotkeyBarSignals>) {
          sink_ = c.signals.registrations;
          // A sink that comes before the first load gets nothing yet; the load itself then sends
          // to it.
          if (loaded_) send(false);
        } else if constexpr (std::is_same_v<C, HotkeyPause>) {
          settle();  // the keys came back after a pause
        } else {
          // A new command type stops the build here until someone decides what it reports.
          static_assert(std::is_same_v<C, HotkeyBarHidden>);
          settle();  // the show/hide key may have come back or gone
        }
      },
      command);
}

void RegistrationReports::settle() {
  // Vectors compare by position, so the same refusals in another order also count as a change.
  if (loaded_ && refused_ != reported_) send(false);
}

void RegistrationReports::send(bool answers_reload) {
  reported_ = refused_;
  if (sink_) sink_(RegistrationReport{refused_, answers_reload});
}

}  // namespace tarvo
