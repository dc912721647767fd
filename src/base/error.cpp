/*
 * Turns an error kind into text in two ways: kind_name gives the bare name, message a sentence
 * with the payload behind a fixed prefix. The two switches list the kinds separately and have no
 * default, so a new kind needs a case in both, and a compiler that warns about unhandled
 * enumerators can point out a forgotten one.
 */
#include "base/error.hpp"

#include <fmt/format.h>

namespace tarvo {

std::string_view kind_name(AppErrorKind kind) {
  switch (kind) {
    case AppErrorKind::Config: return "Config";
    case AppErrorKind::System: return "System";
    case AppErrorKind::AlreadyRunning: return "AlreadyRunning";
    case AppErrorKind::LockFile: return "LockFile";
    case AppErrorKind::Io: return "Io";
    case AppErrorKind::Json: return "Json";
    case AppErrorKind::Ui: return "Ui";
    case AppErrorKind::EventBus: return "EventBus";
    case AppErrorKind::Hotkey: return "Hotkey";
    case AppErrorKind::LockPoisoned: return "LockPoisoned";
    case AppErrorKind::InvalidState: return "InvalidState";
  }
  // Reached only by a value outside the enumerators, such as 11 cast to the enum.
  return "Unknown";
}

std::string AppError::message() const {
  switch (kind) {
    case AppErrorKind::Config: return fmt::format("Configuration error: {}", detail);
    case AppErrorKind::System: return fmt::format("System error: {}", detail);
    // Ignores `detail`, so text put there by hand is not shown.
    case AppErrorKind::AlreadyRunning: return "Application already running";
    case AppErrorKind::LockFile: return fmt::format("Lock file error: {}", detail);
    case AppErrorKind::Io: return fmt::format("IO error: {}", detail);
    case AppErrorKind::Json: return fmt::format("JSON error: {}", detail);
    case AppErrorKind::Ui: return fmt::format("UI error: {}", detail);
    case AppErrorKind::EventBus: return fmt::format("Event bus error: {}", detail);
    case AppErrorKind::Hotkey: return fmt::format("Hotkey error: {}", detail);
    case AppErrorKind::LockPoisoned: return fmt::format("Lock poisoned: {}", detail);
    case AppErrorKind::InvalidState: return fmt::format("Invalid state: {}", detail);
  }
  // An unlisted kind has no prefix to offer, so the payload goes out alone.
  return detail;
}

}  // namespace tarvo
