// The hotkey service: the process-wide hotkey system (command queue, action
// map, context), the rules of the hotkey thread apart from the operating
// system (commands, debounce, action dispatch, the registrations that follow
// the window in front), the action task, and window switching (the three
// actions, a character's key, a cycle group). The thread itself, its hidden window and RegisterHotKey live in
// hotkey_service_win32.cpp.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>

#include "events/registry.hpp"
#include "models/hotkey.hpp"
#include "models/options.hpp"
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"
#include "utils.hpp"

namespace tarvo {

// ------------------------------------------------------------------ records

// Both carry the three hotkeys and the options' bindings; with only_in_game
// the keys are registered only while a game window or this program is in front.
struct HotkeyRegister {
  std::vector<HotKey> hotkeys;
  std::vector<OptionBinding> options = {};
  bool only_in_game = false;
};
struct HotkeyReload {
  std::vector<HotKey> hotkeys;
  std::vector<OptionBinding> options = {};
  bool only_in_game = false;
};
using HotkeyCommand = std::variant<HotkeyRegister, HotkeyReload>;

// One action on its way to the action task, with the moment its key press
// reached the hotkey thread (for the press-to-focus latency line).
struct QueuedAction {
  BoundAction action = HotkeyAction::NextWindow;
  std::chrono::steady_clock::time_point pressed{};
};

inline constexpr std::size_t kActionQueueCapacity = 100;
using ActionQueue = rt::Channel<QueuedAction>;

struct HotkeyContext {
  asio::any_io_executor runtime;
  std::shared_ptr<WindowSystem> window_system;
  std::shared_ptr<WindowBus> window_bus;
  std::shared_ptr<ActionQueue> action_sender;  // may be empty: actions run on the hotkey thread
};

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

// The unbounded command queue between every sender and the hotkey thread.
// `wake` runs after each send (the thread waits on what it signals).
class HotkeyCommandQueue {
 public:
  explicit HotkeyCommandQueue(std::function<void()> wake = {}) : wake_(std::move(wake)) {}

  // Fails with the queue's error text once the receiving side is gone.
  std::expected<void, std::string> send(HotkeyCommand command);
  std::optional<HotkeyCommand> try_recv();
  // The receiving side is gone: later sends fail.
  void close();
  bool is_closed() const;

 private:
  std::function<void()> wake_;
  mutable std::mutex mutex_;
  std::deque<HotkeyCommand> queue_;
  bool closed_ = false;
};

struct HotkeyActionMap {
  SharedMutex lock;
  std::unordered_map<std::uint32_t, BoundAction> actions;
};

// What HOTKEY_SYSTEM holds.
struct HotkeySystem {
  std::shared_ptr<HotkeyCommandQueue> commands;
  std::shared_ptr<HotkeyActionMap> action_map = std::make_shared<HotkeyActionMap>();
  SharedMutex context_lock;
  std::optional<HotkeyContext> context;
};

// ------------------------------------------------------- the process-wide API

// The owner of HOTKEY_SYSTEM: the state, and the hotkey thread with its
// hidden window and registrations. While it lives it is the process-wide
// hotkey system. Destroying it (on the thread that started it, after the
// runtime with the action task has ended) withdraws HOTKEY_SYSTEM, closes the
// command queue and joins the thread, which removes its registrations and its
// window on the way out.
class HotkeyService {
 public:
  HotkeyService(const HotkeyService&) = delete;
  HotkeyService& operator=(const HotkeyService&) = delete;
  ~HotkeyService();

  HotkeySystem& system() { return *system_; }

 private:
  friend std::expected<std::unique_ptr<HotkeyService>, std::string> init_hotkey_system();
  struct Thread;  // the platform's thread and its wake-up
  HotkeyService();

  std::unique_ptr<HotkeySystem> system_;
  std::unique_ptr<Thread> thread_;
};

// Starts the hotkey thread and sets HOTKEY_SYSTEM for the life of the
// returned service; fails with "Failed to initialize hotkey system" (also
// while another service is alive).
std::expected<std::unique_ptr<HotkeyService>, std::string> init_hotkey_system();
std::expected<void, std::string> register_hotkeys(const std::vector<HotKey>& hotkeys);
std::expected<void, std::string> reload_hotkeys(const std::vector<HotKey>& hotkeys);
// The same for every binding of a configuration (hotkey_set_of).
std::expected<void, std::string> register_bindings(const HotkeySet& set);
std::expected<void, std::string> reload_bindings(const HotkeySet& set);
void set_hotkey_context(asio::any_io_executor runtime, std::shared_ptr<WindowSystem> window_system,
                        std::shared_ptr<WindowBus> window_bus, std::shared_ptr<ActionQueue> action_sender);
// Drops the context (its runtime handle, window system, bus and action queue),
// waiting for a running action; presses then log "Hotkey context not initialized".
// Called before the runtime ends.
void clear_hotkey_context();

// HOTKEY_SYSTEM, or nullptr while no service is alive.
HotkeySystem* hotkey_system();
// Sets HOTKEY_SYSTEM to `system` (the service does); false when one is set
// already. withdraw_hotkey_system clears it again if it is `system`.
bool install_hotkey_system(HotkeySystem* system);
void withdraw_hotkey_system(HotkeySystem* system);

// The action task: carries out each queued action, in order, under the
// context's read lock. Ends when the queue is closed and empty.
rt::Task<void> run_hotkey_action_task(std::shared_ptr<ActionQueue> queue);

// ------------------------------------------------------ the thread's rules

// Presses of one binding closer together than 150 ms count once.
class HotkeyDebounce {
 public:
  static constexpr std::chrono::milliseconds kWindow{150};
  // Whether a press of `id` at `now` is acted upon; records it when it is.
  // A clock that reads earlier than the last acted press ignores the press.
  bool admit(std::uint32_t id, std::chrono::steady_clock::time_point now);

 private:
  std::unordered_map<std::uint32_t, std::chrono::steady_clock::time_point> last_;
};

// The operating-system side of registration, owned by the hotkey thread.
class HotkeyRegistrar {
 public:
  virtual ~HotkeyRegistrar() = default;
  // RegisterHotKey with the modifiers plus MOD_NOREPEAT; the error is the
  // operating system's error in its diagnostic form.
  virtual std::expected<void, std::string> register_hotkey(const HotkeyRegistration& registration) = 0;
  virtual std::expected<void, std::string> unregister_hotkey(std::uint32_t id) = 0;
  // Whether a game window or this program is in front now.
  virtual bool game_in_front() { return true; }
  // While `on`, each change of the window in front reaches the engine's
  // on_foreground, as it happens.
  virtual void follow_foreground(bool /*on*/) {}
};

// Carries out one action with a context (window switching, or the end of the
// process for Exit). The default asks the operating system for the window in
// front; tests give their own.
using ActionRunner = std::function<void(const QueuedAction&, const HotkeyContext&)>;

// The hotkey thread's state and rules: applies commands in order, debounces
// presses, looks the action up (finishing before the context is taken) and
// queues it, or carries it out here when the queue is full or gone.
class HotkeyEngine {
 public:
  HotkeyEngine(HotkeySystem& system, HotkeyRegistrar& registrar, ActionRunner run = {});

  void apply(const HotkeyCommand& command);
  void on_press(std::uint32_t id, std::chrono::steady_clock::time_point now);
  // The window in front changed. With only_in_game the keys are registered
  // while `game_in_front` holds and released otherwise, so other programs get
  // them; without it nothing happens.
  void on_foreground(bool game_in_front);
  // Unregisters every binding (quietly: the thread is ending).
  void release_all();
  const std::vector<std::uint32_t>& registered() const { return registered_; }
  bool held_back() const { return held_back_; }

 private:
  struct Planned {
    HotKey hotkey;  // key and modifiers (the log's fields)
    BoundAction action;
  };
  template <typename Command>
  void plan(const Command& command);
  // `loud`: the lines of a registration the user asked for; a registration
  // that only follows the window in front logs at DEBUG (a failure once).
  void register_one(const Planned& planned, bool loud);
  void unregister_all(bool loud);
  void carry_out(const QueuedAction& action, const HotkeyContext& context);

  HotkeySystem& system_;
  HotkeyRegistrar& registrar_;
  ActionRunner run_;
  std::vector<std::uint32_t> registered_;
  HotkeyDebounce debounce_;
  std::vector<Planned> plan_;
  bool only_in_game_ = false;
  bool held_back_ = false;                   // released while another program is in front
  std::vector<std::uint32_t> failed_quietly_;  // reported once since the last command
};

// ------------------------------------------------------------ switching

// The process of the foreground window, when the platform can tell.
std::optional<WindowId> foreground_process();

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
// context's runtime. Exit: writes out the log (at most 100 ms) and ends the
// process with status 0.
void switch_window(const QueuedAction& action, const HotkeyContext& context, std::optional<WindowId> foreground);

}  // namespace tarvo
