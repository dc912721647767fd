// The hotkey service: the hotkey thread with its hidden window and
// registrations, the queue that commands it, and the action task that carries
// out its presses. Startup creates one and hands it to whoever sends it
// bindings; nothing reaches it through a process-wide variable.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "hotkeys/commands.hpp"
#include "hotkeys/engine.hpp"
#include "hotkeys/switching.hpp"
#include "models/options.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"

namespace tarvo {

// Owns the hotkey thread and the state it shares. Destroying it (on the
// thread that started it, after the runtime with the action task has ended)
// closes the command queue and joins the thread, which removes its
// registrations and its window on the way out.
class HotkeyService {
 public:
  // Starts the hotkey thread; it asks `windows` which process is in front.
  // Fails with "Failed to initialize hotkey system".
  static std::expected<std::unique_ptr<HotkeyService>, std::string> start(std::shared_ptr<WindowSystem> windows);

  HotkeyService(const HotkeyService&) = delete;
  HotkeyService& operator=(const HotkeyService&) = delete;
  ~HotkeyService();

  // Every binding of a configuration (hotkey_set_of): registered beside the
  // current ones, or in their place.
  std::expected<void, std::string> register_bindings(const HotkeySet& set);
  std::expected<void, std::string> reload_bindings(const HotkeySet& set);
  // Where the hotkey thread reports the window in front and the show/hide
  // key; the bar sets them once its window exists and clears them before it goes.
  void set_bar_signals(BarSignals signals);
  // See HotkeyPause.
  void pause_bindings(bool paused);
  // See HotkeyBarHidden.
  void set_bar_hidden(bool hidden);
  // The context actions run with. Clearing it waits for a running action;
  // presses then log "Hotkey context not initialized". Cleared before the
  // runtime ends.
  void set_context(HotkeyContext context);
  void clear_context();

  HotkeySystem& system() { return system_; }

 private:
  struct Thread;  // the platform's thread and its wake-up
  HotkeyService();

  HotkeySystem system_;
  std::unique_ptr<Thread> thread_;
};

// The action task: carries out each queued action, in order, under the
// context's read lock. Ends when the queue is closed and empty.
rt::Task<void> run_hotkey_action_task(std::shared_ptr<ActionQueue> queue, HotkeySystem& system);

}  // namespace tarvo
