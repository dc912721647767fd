// Application-level error kinds with their fixed messages: the one error type
// that crosses module borders.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

enum class AppErrorKind : std::uint8_t {
  Config = 0,
  System = 1,
  AlreadyRunning = 2,
  LockFile = 3,
  Io = 4,
  Json = 5,
  Ui = 6,
  EventBus = 7,
  Hotkey = 8,
  LockPoisoned = 9,
  InvalidState = 10,
};

// One error that crosses module borders. `detail` is the payload's text form:
// the underlying failure's message (for Io the operating system's message, for
// LockFile its `message` field); AlreadyRunning carries none.
struct AppError {
  AppErrorKind kind;
  std::string detail;

  static AppError config(std::string text) { return {AppErrorKind::Config, std::move(text)}; }
  static AppError system(std::string text) { return {AppErrorKind::System, std::move(text)}; }
  static AppError already_running() { return {AppErrorKind::AlreadyRunning, {}}; }
  static AppError lock_file(std::string message) { return {AppErrorKind::LockFile, std::move(message)}; }
  static AppError io(std::string os_message) { return {AppErrorKind::Io, std::move(os_message)}; }
  static AppError json(std::string text) { return {AppErrorKind::Json, std::move(text)}; }
  static AppError ui(std::string text) { return {AppErrorKind::Ui, std::move(text)}; }
  static AppError event_bus(std::string text) { return {AppErrorKind::EventBus, std::move(text)}; }
  static AppError hotkey(std::string text) { return {AppErrorKind::Hotkey, std::move(text)}; }
  static AppError lock_poisoned(std::string text) { return {AppErrorKind::LockPoisoned, std::move(text)}; }
  static AppError invalid_state(std::string text) { return {AppErrorKind::InvalidState, std::move(text)}; }

  // The kind's message with the payload filled in, e.g. "IO error: Access is denied."
  std::string message() const;
};

std::string_view kind_name(AppErrorKind kind);

}  // namespace tarvo
