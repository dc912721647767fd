/*
 * The callers' side turns each request into a command on the queue, so success means it was
 * queued, not that the system took the keys; a refusal shows up later, on the hotkey thread. The
 * context goes another way: it is shared under a lock between these setters, the engine and the
 * action task below.
 */
#include "hotkeys/hotkey_service.hpp"

#include "log/logging.hpp"

namespace tarvo {

namespace {
constexpr std::string_view kHotkeyServiceModelTarget = "tarvo_rozu::models::hotkey";
}  // namespace

std::expected<void, std::string> HotkeyService::register_bindings(const HotkeySet& set) {
  auto sent = system_.commands->send(HotkeyRegister{set.hot_keys, set.options, set.only_in_game, set.bar_follows_front});
  if (!sent) return std::unexpected("Failed to send register command: " + sent.error());
  return {};
}

std::expected<void, std::string> HotkeyService::reload_bindings(const HotkeySet& set) {
  auto sent = system_.commands->send(HotkeyReload{set.hot_keys, set.options, set.only_in_game, set.bar_follows_front});
  if (!sent) return std::unexpected("Failed to send reload command: " + sent.error());
  return {};
}

void HotkeyService::set_bar_signals(BarSignals signals) {
  if (auto sent = system_.commands->send(HotkeyBarSignals{std::move(signals)}); !sent) {
    TZ_WARN(kHotkeyServiceModelTarget, "Failed to connect the bar to the hotkey thread", log::kv("error", sent.error()));
  }
}

void HotkeyService::pause_bindings(bool paused) {
  if (auto sent = system_.commands->send(HotkeyPause{paused}); !sent) {
    TZ_WARN(kHotkeyServiceModelTarget, "Failed to pause the hotkeys", log::kv("error", sent.error()));
  }
}

void HotkeyService::set_bar_hidden(bool hidden) {
  if (auto sent = system_.commands->send(HotkeyBarHidden{hidden}); !sent) {
    TZ_WARN(kHotkeyServiceModelTarget, "Failed to tell the hotkey thread whether the bar is hidden", log::kv("error", sent.error()));
  }
}

void HotkeyService::set_context(HotkeyContext context) {
  // Waits for current readers, a running action among them, so no action sees its context change
  // midway.
  auto held = system_.context.write();
  if (held.poisoned()) {
    TZ_WARN(kHotkeyServiceModelTarget, "Hotkey context lock poisoned, recovering", log::kv("error", kPoisonedLockText));
  }
  *held = std::move(context);
}

void HotkeyService::clear_context() {
  std::optional<HotkeyContext> old;  // goes after the lock, outside it
  // The lock lasts to the end of this statement, and the swap leaves the shared context empty.
  old.swap(*system_.context.write());
}

rt::Task<void> run_hotkey_action_task(std::shared_ptr<ActionQueue> queue, HotkeySystem& system) {
  while (true) {
    std::optional<QueuedAction> action = co_await queue->recv();
    const log::WakeWriterLater wake_later;  // the press's line and the action's (see switch_window)
    // An empty result means the queue is closed and drained, which is the loop's only way out.
    if (!action) co_return;
    // Taken anew for each action and released before the next wait, so a writer gets in between
    // actions.
    auto context = system.context.read();
    if (context.poisoned()) {
      TZ_ERROR(kHotkeyServiceModelTarget, "Hotkey context lock poisoned", log::kv("error", kPoisonedLockText));
      continue;
    }
    // An action queued before the context was cleared is dropped here.
    if (*context) run_action(*action, **context);
  }
}

}  // namespace tarvo
