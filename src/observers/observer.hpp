// The window observer as the bridge sees it: its error kinds and the
// operations that create, start, stop and tear down window observation.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/window_events.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

enum class ObserverErrorKind : std::uint8_t {
  PlatformNotSupported = 0,
  AlreadyInitialized = 1,
  NotInitialized = 2,
  HookRegistration = 3,
  HookUnregistration = 4,
  WindowNotFound = 5,
  Io = 6,
  System = 7,
};

struct ObserverError {
  ObserverErrorKind kind;
  std::string detail;   // the carried text (HookRegistration, HookUnregistration, Io, System)
  WindowId window = 0;  // WindowNotFound

  std::string message() const;
};

// A subscriber: takes its own copy of every event; must not block.
using ObserverCallback = std::function<void(ObserverEvent)>;

class WindowObserver {
 public:
  virtual ~WindowObserver() = default;
  virtual rt::Task<std::expected<void, ObserverError>> initialize() = 0;
  virtual rt::Task<std::expected<void, ObserverError>> start_observing() = 0;
  virtual rt::Task<std::expected<void, ObserverError>> stop_observing() = 0;
  virtual bool is_observing() const = 0;
  virtual void add_event_callback(ObserverCallback callback) = 0;
  virtual rt::Task<std::expected<std::vector<TabInstance>, ObserverError>> get_windows() = 0;
  virtual rt::Task<std::optional<TabInstance>> get_window_info(WindowId id) = 0;
  virtual rt::Task<std::expected<void, ObserverError>> cleanup() = 0;
};

}  // namespace tarvo
