/*
 * Builds errors through AppError's factory functions and compares message() with the full expected
 * text: a prefix for the kind followed by the detail, or a fixed sentence for already_running,
 * which takes none.
 */
#include <gtest/gtest.h>

#include "base/error.hpp"

namespace tarvo {
namespace {

TEST(AppError, MessagesOfEveryKind) {
  const std::pair<AppError, const char*> cases[] = {
      {AppError::config("Could not determine local data directory"),
       "Configuration error: Could not determine local data directory"},
      {AppError::system("x"), "System error: x"},
      {AppError::already_running(), "Application already running"},
      {AppError::lock_file("busy"), "Lock file error: busy"},
      {AppError::io("Access is denied."), "IO error: Access is denied."},
      {AppError::json("bad"), "JSON error: bad"},
      {AppError::ui("u"), "UI error: u"},
      {AppError::event_bus("Subscriber limit exceeded"), "Event bus error: Subscriber limit exceeded"},
      {AppError::hotkey("h"), "Hotkey error: h"},
      {AppError::lock_poisoned("p"), "Lock poisoned: p"},
      {AppError::invalid_state("s"), "Invalid state: s"},
  };
  for (const auto& [error, message] : cases) EXPECT_EQ(error.message(), message);
  // Pins the number of the enumerator, so a kind inserted or removed ahead of InvalidState fails
  // here even when the messages above stay the same.
  EXPECT_EQ(static_cast<int>(AppErrorKind::InvalidState), 10);
}

}  // namespace
}  // namespace tarvo
