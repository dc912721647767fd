// What the hotkey thread is told, and the queue it is told through: the
// bindings to register, or to put in place of the current ones.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "log/locks.hpp"
#include "models/hotkey.hpp"
#include "models/options.hpp"

namespace tarvo {

// Both carry the three hotkeys and the options' bindings; with only_in_game
// the keys are registered only while a game window or this program is in
// front. With bar_follows_front the bar is told each change of that.
struct HotkeyRegister {
  std::vector<HotKey> hotkeys;
  std::vector<OptionBinding> options = {};
  bool only_in_game = false;
  bool bar_follows_front = false;
};
struct HotkeyReload {
  std::vector<HotKey> hotkeys;
  std::vector<OptionBinding> options = {};
  bool only_in_game = false;
  bool bar_follows_front = false;
};

// Why the system did not take a key: another program registered it first
// (ERROR_HOTKEY_ALREADY_REGISTERED), Windows keeps it for itself (F12 alone,
// for debuggers), or another error (the mouse hook refused, say).
enum class RefusalReason : std::uint8_t { HeldByOther, KeptByWindows, Other };

// One key that is not active: hotkey_id of its modifiers and key.
struct KeyRefusal {
  std::uint32_t id = 0;
  RefusalReason reason = RefusalReason::Other;
  friend bool operator==(const KeyRefusal&, const KeyRefusal&) = default;
};

// Where the registrations stand: the keys refused, in the order they were
// tried. `answers_reload` marks the report that follows a reload command
// (the settings panel's save waits for it).
struct RegistrationReport {
  std::vector<KeyRefusal> refused;
  bool answers_reload = false;
  friend bool operator==(const RegistrationReport&, const RegistrationReport&) = default;
};

// What the hotkey thread tells the bar, on its own thread: whether a game
// window (or this program) is in front, on each change while the bar follows
// the window in front, whether the show/hide key hides the bar, and where
// the registrations stand after each load and reload (and whenever that
// changes). Each must return at once (post to the bar's thread).
struct BarSignals {
  std::function<void(bool game_in_front)> front;
  std::function<void(bool hidden)> hidden_by_key;
  std::function<void(RegistrationReport)> registrations = {};
};
// Puts `signals` in place of the earlier ones (empty ones: tell nobody).
struct HotkeyBarSignals {
  BarSignals signals;
};

// While a hotkey field of the settings panel has the keyboard the keys are
// released (and the mouse buttons pass), so a pressed combination reaches
// the field; they come back when it is unpaused.
struct HotkeyPause {
  bool paused = false;
};

// The bar was shown or hidden otherwise than by its key (a second start, the
// notification-area icon): the key's state follows, so its next press does
// the opposite of what the player sees. The bar is told as after a press.
struct HotkeyBarHidden {
  bool hidden = false;
};

using HotkeyCommand = std::variant<HotkeyRegister, HotkeyReload, HotkeyBarSignals, HotkeyPause, HotkeyBarHidden>;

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
  struct State {
    std::deque<HotkeyCommand> queue;
    bool closed = false;
  };
  std::function<void()> wake_;
  mutable Guarded<State> state_;
};

}  // namespace tarvo
