// The message-driven application model: an update returns Commands, a list of
// steps that the application runs after the update: futures on the runtime
// whose result is a further message (or none), and window operations that the
// host performs on the user-interface thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "models/window_events.hpp"
#include "runtime/runtime.hpp"

namespace tarvo::shell {

// The toolkit's identifier of a window of the application.
using WindowHandle = std::uint64_t;

template <class Msg>
struct Future {
  std::function<rt::Task<std::optional<Msg>>()> run;
};

// Asks for the oldest window of the application and resizes it (logical pixels).
struct ResizeOldest {
  float width = 0;
  float height = 0;
  friend bool operator==(const ResizeOldest&, const ResizeOldest&) = default;
};

// Starts an operating-system move of a window by the mouse; without a window,
// the oldest window of the application is asked for first.
struct StartDrag {
  std::optional<WindowHandle> window;
  friend bool operator==(const StartDrag&, const StartDrag&) = default;
};

// Asks for the oldest window's identifier and turns it into a message.
template <class Msg>
struct FetchOldest {
  std::function<Msg(std::optional<WindowHandle>)> to_message;
};

// Moves the keyboard focus to the next focusable widget.
struct FocusNext {
  friend bool operator==(const FocusNext&, const FocusNext&) = default;
};

// Keeps the whole window inside its monitor's work area while the settings
// panel is open (moving it from the bar's own position as little as needed),
// and puts the bar back at its own position when the panel closes.
struct KeepOnScreen {
  bool panel_open = false;
  friend bool operator==(const KeepOnScreen&, const KeepOnScreen&) = default;
};

// Puts the bar at a saved logical position, by the rules of the start (a
// position off every monitor is pulled back onto one), unless it is there
// already. With the settings panel open the bar's own position moves and the
// window follows it.
struct MoveBar {
  float x = 0;
  float y = 0;
  friend bool operator==(const MoveBar&, const MoveBar&) = default;
};

// Brings a game client's window to the front, with the configuration's
// restore_minimized, and holds the bar's paints while the client activates.
struct FocusWindow {
  WindowId window = 0;
  // A task of the same update reports the switch after kActivationGrace and
  // wakes the log writer then: the lines logged while the client comes
  // forward wait for it.
  bool report_follows = false;
  friend bool operator==(const FocusWindow&, const FocusWindow&) = default;
};

// Ends the program as its Exit key does: the notification-area icon goes,
// the queued log lines are written, and the process ends with status 0. Runs
// no further step.
struct ExitProgram {
  friend bool operator==(const ExitProgram&, const ExitProgram&) = default;
};

// Makes the program start with Windows (on: the current user's Run value
// names this program, where it is now) or not (off: the value goes). A
// failure is logged; the state's read_start_with_windows reads the outcome.
struct SetStartWithWindows {
  bool on = false;
  friend bool operator==(const SetStartWithWindows&, const SetStartWithWindows&) = default;
};

template <class Msg>
class Commands {
 public:
  using Step =
      std::variant<Future<Msg>, ResizeOldest, StartDrag, FetchOldest<Msg>, FocusNext, KeepOnScreen, MoveBar,
                   FocusWindow, ExitProgram, SetStartWithWindows>;

  Commands() = default;
  static Commands none() { return Commands(); }
  static Commands future(std::function<rt::Task<std::optional<Msg>>()> run) { return Commands(Step{Future<Msg>{std::move(run)}}); }
  static Commands resize(float width, float height) { return Commands(Step{ResizeOldest{width, height}}); }
  static Commands drag(std::optional<WindowHandle> window) { return Commands(Step{StartDrag{window}}); }
  static Commands fetch_oldest(std::function<Msg(std::optional<WindowHandle>)> to_message) {
    return Commands(Step{FetchOldest<Msg>{std::move(to_message)}});
  }
  static Commands focus_next() { return Commands(Step{FocusNext{}}); }
  static Commands keep_on_screen(bool panel_open) { return Commands(Step{KeepOnScreen{panel_open}}); }
  static Commands move_bar(float x, float y) { return Commands(Step{MoveBar{x, y}}); }
  static Commands focus_window(WindowId window, bool report_follows) {
    return Commands(Step{FocusWindow{window, report_follows}});
  }
  static Commands exit_program() { return Commands(Step{ExitProgram{}}); }
  static Commands set_start_with_windows(bool on) { return Commands(Step{SetStartWithWindows{on}}); }
  static Commands batch(std::vector<Commands> tasks) {
    Commands out;
    for (auto& t : tasks) {
      for (auto& s : t.steps_) out.steps_.push_back(std::move(s));
    }
    return out;
  }

  bool empty() const { return steps_.empty(); }
  const std::vector<Step>& steps() const { return steps_; }
  std::vector<Step>& steps() { return steps_; }

  // The first step of a kind, for callers and tests that look at a task.
  template <class S>
  const S* find() const {
    for (const auto& s : steps_) {
      if (auto* p = std::get_if<S>(&s)) return p;
    }
    return nullptr;
  }

 private:
  explicit Commands(Step step) { steps_.push_back(std::move(step)); }
  std::vector<Step> steps_;
};

}  // namespace tarvo::shell
