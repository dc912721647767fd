/*
 * Turns an ObserverError into one line of text: four kinds append `detail`, WindowNotFound appends
 * the window id, and the first three use neither.
 */
#include "observers/observer.hpp"

#include <fmt/format.h>

namespace tarvo {

std::string ObserverError::message() const {
  switch (kind) {
    case ObserverErrorKind::PlatformNotSupported: return "Platform not supported";
    case ObserverErrorKind::AlreadyInitialized: return "Observer already initialized";
    case ObserverErrorKind::NotInitialized: return "Observer not initialized";
    case ObserverErrorKind::HookRegistration: return fmt::format("Failed to register window hook: {}", detail);
    case ObserverErrorKind::HookUnregistration: return fmt::format("Failed to unregister window hook: {}", detail);
    case ObserverErrorKind::WindowNotFound: return fmt::format("Window not found: {}", window);
    case ObserverErrorKind::Io: return fmt::format("IO error: {}", detail);
    case ObserverErrorKind::System: return fmt::format("System error: {}", detail);
  }
  // Reached only when `kind` holds no listed enumerator; without a default label, compilers can
  // warn about a forgotten kind.
  return "System error: unknown";
}

}  // namespace tarvo
