// The program's one interface to the operating system's window functions:
// listing game windows, bringing one to the front, the single-instance lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "models/window_events.hpp"
#include "base/error.hpp"
#include "system/activation.hpp"
#include "system/elevation.hpp"

namespace tarvo {

// An open lock file; holding it holds the single-instance lock. Closing it
// (destroying the object) releases the lock; the file stays on disk.
class InstanceLock {
 public:
  virtual ~InstanceLock() = default;
};

// How a switch treats the window it brings forward.
struct FocusOptions {
  // A minimised window is first restored to its state before minimising
  // (maximised when it was).
  bool restore_minimized = false;
  // Once the chosen window is in front, these processes' game windows are
  // minimised without activation (kActivationGrace later, on the runtime, so
  // that they never compete with its activation; a newer switch drops it).
  std::vector<WindowId> minimize_after;
  // What started the switch: where the climb to the front begins.
  SwitchOrigin origin = SwitchOrigin::OwnInput;
};

// The time a client brought forward by focus_process_window is given to take
// the focus before this program follows the switch up (reports it to the
// registry, redraws the bar). Under load the activation and the program's
// own follow-up compete for the processor; the follow-up is not urgent.
inline constexpr std::chrono::milliseconds kActivationGrace{30};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The game windows on the desktop, in the order the system lists them
  // (callers put them into tab order).
  virtual std::vector<TabInstance> find_tab_instances() = 0;
  // Brings the process's window to the front and checks that it came; a
  // window the system keeps behind is reported to the refusal listener.
  virtual void focus_process_window(WindowId id, FocusOptions options = {}) = 0;
  // The process of the window in front, when there is one. Every question of
  // which process owns a window is answered from one cache, here.
  virtual std::optional<WindowId> foreground_process() = 0;
  virtual std::expected<std::unique_ptr<InstanceLock>, AppError> acquire_instance_lock() = 0;
  // When this program last switched to or from the process (focus_process_window,
  // from any thread); nothing when it has not lately.
  virtual std::optional<std::chrono::steady_clock::time_point> last_switch_with(WindowId /*id*/) { return std::nullopt; }
  // Told, on the switching thread, of each process whose window the system
  // kept behind after every attempt; an empty function stops the reports.
  virtual void on_switch_refused(std::function<void(WindowId)> /*listener*/) {}
  // Whether the client's process runs above this program's integrity level
  // (judge_elevation of the two levels read from their tokens), read anew on
  // every call: ask once per client. Never waits for the client.
  virtual ElevationVerdict client_elevation(WindowId /*id*/) { return {}; }
};

#ifdef _WIN32
// `executor` (the runtime's) runs the minimising of a switch after its grace;
// without one it runs at once, in the switch's call.
std::shared_ptr<WindowSystem> make_win32_window_system(std::optional<asio::any_io_executor> executor = std::nullopt);
// Whether the process is a game client (is_game_image_path on its image
// path, which comes from the per-process cache); an unreadable process is not.
// The listing, the hooks and the window in front all decide with it.
bool is_game_process(WindowId pid);
#endif

}  // namespace tarvo
