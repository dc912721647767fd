// The shared vocabulary of game windows: one window as a tab, the observer's
// raw events (millisecond timestamps) and the window bus events (nanosecond
// timestamps). Every window identifier is the owning game process's id.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo {

using WindowId = std::uint32_t;

struct TabInstance {
  WindowId id = 0;
  std::string title;
  bool active = false;
  std::optional<std::string> char_name;
};

// ------------------------------------------------------------ observer events

struct WindowCreated {
  WindowId window_id = 0;
  std::string title;
  std::uint32_t process_id = 0;
  std::uint64_t timestamp = 0;
};
struct WindowDestroyed {
  WindowId window_id = 0;
  std::uint64_t timestamp = 0;
};
struct WindowActivated {
  WindowId window_id = 0;
  std::optional<WindowId> previous_window_id;
  std::uint64_t timestamp = 0;
};
struct WindowDeactivated {
  WindowId window_id = 0;
  std::uint64_t timestamp = 0;
};
struct WindowTitleChanged {
  WindowId window_id = 0;
  std::string old_title;
  std::string new_title;
  std::uint64_t timestamp = 0;
};
struct WindowMinimized {
  WindowId window_id = 0;
  std::uint64_t timestamp = 0;
};
struct WindowRestored {
  WindowId window_id = 0;
  std::uint64_t timestamp = 0;
};

using ObserverEvent = std::variant<WindowCreated, WindowDestroyed, WindowActivated, WindowDeactivated,
                                   WindowTitleChanged, WindowMinimized, WindowRestored>;

// ---------------------------------------------------------------- bus events

namespace ev {
struct WindowDetected {
  TabInstance instance;
  std::uint64_t timestamp = 0;
};
struct WindowClosed {
  WindowId window_id = 0;
  std::uint64_t timestamp = 0;
};
struct FocusChanged {
  std::optional<WindowId> previous_id;
  WindowId current_id = 0;
  std::uint64_t timestamp = 0;
};
struct TitleChanged {
  WindowId window_id = 0;
  std::string old_title;
  std::string new_title;
  std::uint64_t timestamp = 0;
};
struct RefreshRequested {};
struct WindowListRefreshed {
  std::vector<TabInstance> instances;
  std::uint64_t timestamp = 0;
};
struct ShowWindowRequested {
  WindowId window_id = 0;
};
struct WindowShown {
  WindowId window_id = 0;
  std::uint64_t timestamp = 0;
};
struct ShowWindowFailed {
  WindowId window_id = 0;
  std::string error;
};
struct TabOrderChanged {
  std::vector<WindowId> old_order;
  std::vector<WindowId> new_order;
};
struct SystemError {
  std::string operation;
  std::string error;
  std::uint64_t timestamp = 0;
};
}  // namespace ev

using WindowEvent =
    std::variant<ev::WindowDetected, ev::WindowClosed, ev::FocusChanged, ev::TitleChanged, ev::RefreshRequested,
                 ev::WindowListRefreshed, ev::ShowWindowRequested, ev::WindowShown, ev::ShowWindowFailed,
                 ev::TabOrderChanged, ev::SystemError>;

// ------------------------------------------------------------------ clocks

// Milliseconds since 1970 from the precise system clock; 0 before 1970.
std::uint64_t observer_clock();
std::uint64_t observer_millis_from_filetime(std::uint64_t filetime_100ns);

// Nanoseconds since 1970 from the UTC wall clock; 0 when it does not fit a
// signed 64-bit number (or lies before 1970).
std::uint64_t event_clock();
std::uint64_t event_nanos(std::int64_t seconds, std::uint32_t subsec_nanos);

// ---------------------------------------------------------- diagnostic form

std::string to_diag(const TabInstance& value);
std::string to_diag(const ObserverEvent& value);
std::string to_diag(const WindowEvent& value);

// The same form with "<redacted>" in place of every window title and
// character name (ids, flags and error texts kept): what INFO lines print.
std::string to_redacted_diag(const TabInstance& value);
std::string to_redacted_diag(const ObserverEvent& value);
std::string to_redacted_diag(const WindowEvent& value);

}  // namespace tarvo
