// The rules of the hotkey thread apart from the operating system: commands
// applied in order, presses debounced, each press's action looked up and
// handed to the action task, and the registrations that follow the window in
// front. The thread itself, its hidden window and RegisterHotKey live in
// hotkey_service_win32.cpp.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "hotkeys/commands.hpp"
#include "hotkeys/switching.hpp"
#include "log/locks.hpp"
#include "models/hotkey.hpp"
#include "models/options.hpp"

namespace tarvo {

inline constexpr std::string_view kPoisonedLockText = "poisoned lock: another task failed inside";

// What the hotkey thread shares with the rest of the program: the command
// queue, the action of each registered binding, and the context actions run
// with (none until startup sets it).
struct HotkeySystem {
  std::shared_ptr<HotkeyCommandQueue> commands;
  SharedGuarded<std::unordered_map<std::uint32_t, BoundAction>> actions;
  SharedGuarded<std::optional<HotkeyContext>> context;
};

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
  // The same for a report of the window in front: nothing while no window is
  // in front (between two windows), so such a moment changes nothing.
  virtual std::optional<bool> front_report() { return game_in_front(); }
  // While `on`, each change of the window in front reaches the engine's
  // on_foreground, as it happens.
  virtual void follow_foreground(bool /*on*/) {}
};

// Carries out one action with a context (window switching, or the end of the
// process for Exit); the engine runs only Exit through it, when the action
// queue cannot take it. The default asks the context's window system for the
// window in front; tests give their own.
using ActionRunner = std::function<void(const QueuedAction&, const HotkeyContext&)>;

// Carries out one action with the window in front as the context's window
// system reports it.
void run_action(const QueuedAction& action, const HotkeyContext& context);

// The hotkey thread's state and rules: applies commands in order, debounces
// presses, looks the action up (finishing before the context is taken) and
// queues it. A switch never runs on this thread, which owns the mouse hook
// (Windows drops a hook whose thread is slow to answer) and would wait on the
// system's activation: a press the queue cannot take is dropped. Only Exit
// is carried out here then.
class HotkeyEngine {
 public:
  HotkeyEngine(HotkeySystem& system, HotkeyRegistrar& registrar, ActionRunner run = {});

  void apply(const HotkeyCommand& command);
  // A key's press: debounced; the show/hide key is answered here (the bar is
  // told), any other action goes to the action task. A mouse button's press
  // (its binding's key is a button) is marked as swallowed input.
  void on_press(std::uint32_t id, std::chrono::steady_clock::time_point now);
  // The window in front changed. With only_in_game the keys are registered
  // while `game_in_front` holds and released otherwise, so other programs get
  // them (the show/hide key stays while it hides the bar); while the bar
  // follows the window in front it is told of each change.
  void on_foreground(bool game_in_front);
  bool bar_hidden_by_key() const { return hidden_by_key_; }
  // Unregisters every binding (quietly: the thread is ending).
  void release_all();
  const std::vector<std::uint32_t>& registered() const { return registered_; }
  bool held_back() const { return held_back_; }

 private:
  struct Planned {
    HotKey hotkey;  // key and modifiers (the log's fields)
    BoundAction action;
    bool option = false;  // an option's binding: the wider key names (F13-F24, the mouse buttons)
  };
  template <typename Command>
  void plan(const Command& command);
  // `loud`: the lines of a registration the user asked for; a registration
  // that only follows the window in front logs at DEBUG (a failure once).
  void register_one(const Planned& planned, bool loud);
  void unregister_all(bool loud);
  // Held back: every key goes, but the show/hide key while it hides the bar.
  void hold_back();
  void follow(bool only_in_game, bool bar_follows_front);
  // Every planned key as the window in front allows (after a pause).
  void register_planned();
  void toggle_bar();
  // The show/hide key's state, by a press (by_key) or by the bar.
  void set_bar_hidden(bool hidden, bool by_key);
  // Tells the bar what is in front now (it starts to follow, or has new signals).
  void tell_bar_front();
  // Hands the action to the action task, or drops it (see the class).
  void hand_over(const QueuedAction& queued, const HotkeyContext& context);

  HotkeySystem& system_;
  HotkeyRegistrar& registrar_;
  ActionRunner run_;
  std::vector<std::uint32_t> registered_;
  HotkeyDebounce debounce_;
  std::vector<Planned> plan_;
  bool only_in_game_ = false;
  bool bar_follows_ = false;
  BarSignals bar_;
  bool hidden_by_key_ = false;            // the show/hide key hid the bar
  bool paused_ = false;                   // a hotkey field of the panel has the keyboard
  std::optional<bool> told_front_;        // what the bar was last told
  bool held_back_ = false;                   // released while another program is in front
  std::vector<std::uint32_t> failed_quietly_;  // reported once since the last command
  std::size_t dropped_ = 0;                    // presses dropped since the queue last took one
};

}  // namespace tarvo
