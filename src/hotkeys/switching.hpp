// Window switching: what a bound action does once its key was pressed. The
// choice of the window is a pure function of the tabs in order and the window
// in front; switch_window carries it out with the context it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "events/registry.hpp"
#include "models/config_store.hpp"
#include "models/options.hpp"
#include "runtime/channel.hpp"
#include "system/window_system.hpp"

namespace tarvo {

// One action on its way to the action task, with the moment its key press
// reached the hotkey thread (for the press-to-focus latency line).
struct QueuedAction {
  BoundAction action = HotkeyAction::NextWindow;
  std::chrono::steady_clock::time_point pressed{};
  // A registered key's press reached this program; a mouse button's was
  // swallowed by the hook (the switch starts on another rung, see SwitchOrigin).
  SwitchOrigin origin = SwitchOrigin::OwnInput;
};

inline constexpr std::size_t kActionQueueCapacity = 100;
using ActionQueue = rt::Channel<QueuedAction>;

// What an action needs. Every pointer is set; the objects belong to startup
// and outlive the context (it is cleared before the runtime ends).
struct HotkeyContext {
  asio::any_io_executor runtime;
  std::shared_ptr<WindowSystem> window_system;
  std::shared_ptr<WindowBus> window_bus;
  const ConfigStore* config = nullptr;
  std::shared_ptr<ActionQueue> action_sender;  // empty or closed: presses are dropped (Exit runs at once)
};

struct SwitchTarget {
  std::optional<WindowId> prev_id;
  WindowId target_id = 0;
};

// The window to bring forward from the windows in tab order. The current one
// is the foreground process when it is one of them, otherwise the first one
// marked active. Nothing for an empty list.
std::optional<SwitchTarget> choose_switch_target(const std::vector<TabInstance>& ordered, HotkeyAction action,
                                                 std::optional<WindowId> foreground);

// The clients of a cycle group, in the order of `members`: for each member
// the first tab (in the order given) whose character is that name. Tabs
// without a character name are never members; a member without a tab is
// left out.
std::vector<TabInstance> group_tabs(const std::vector<TabInstance>& ordered, const std::vector<std::string>& members);

// The same for any bound action. A character's key: the first tab of that
// character. A cycle group: next or back among its clients as above, from the
// window in front when it is one of them. prev_id is always the current
// window among all tabs (whose active mark the focus report clears). Nothing
// when no tab fits.
std::optional<SwitchTarget> choose_bound_target(const std::vector<TabInstance>& ordered, const BoundAction& action,
                                                std::optional<WindowId> foreground);

// NextWindow / BackWindow, a character's key, a cycle group: focuses the
// chosen window on this thread and reports the focus change in a task on the
// context's runtime. The windows come from the registry's published list, so
// a writer busy with the registry never swallows a press. Exit: writes out the
// log (at most 100 ms) and ends the process with status 0.
void switch_window(const QueuedAction& action, const HotkeyContext& context, std::optional<WindowId> foreground);

// Ends the program as the Exit key does, from any thread: the steps before
// the end (log/locks' BeforeExit), the queued log lines written (at most
// 100 ms), status 0.
[[noreturn]] void end_program();

// The clients a switch to `chosen` minimises: every tab with a character
// name (a client on its login screen has none) but the chosen one's and
// those named in `never_minimize`, each once.
std::vector<WindowId> clients_to_minimize(const std::vector<TabInstance>& tabs, WindowId chosen,
                                          const std::vector<std::string>& never_minimize);
// How a switch the bar makes (hotkey or tab click) brings `chosen` forward:
// restored when minimised (restore_minimized or minimize_inactive), the
// others minimised afterwards with minimize_inactive.
FocusOptions focus_options(const Config& config, const std::vector<TabInstance>& tabs, WindowId chosen);

}  // namespace tarvo
