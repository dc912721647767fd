/*
 * Turns commands and key presses into registrations and queued actions. Commands add to or replace
 * plan_, the bindings asked for, while registered_ holds the ids the system took; a pause or a
 * change of the window in front leaves plan_ alone and rebuilds registered_ from it. A press
 * passes the debounce, is looked up in the shared action map, and then either toggles the bar here
 * or goes to the action queue. The engine's own members have no lock, so commands, presses and
 * foreground reports must all come on one thread.
 */
#include "hotkeys/engine.hpp"

#include <algorithm>
#include <utility>

#include "base/escape.hpp"
#include "log/logging.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kEngineTarget = "tarvo_rozu::hotkey";
constexpr std::string_view kEngineModelTarget = "tarvo_rozu::models::hotkey";

log::Raw action_field(const BoundAction& action) { return log::Raw{std::string(bound_action_name(action))}; }

// No RegisterHotKey takes a mouse button: its presses come from the low-level
// hook, which swallows them. hotkey_id keeps the key in the low half.
SwitchOrigin origin_of(std::uint32_t id) {
  return is_mouse_key(id & 0xFFFFu) ? SwitchOrigin::SwallowedInput : SwitchOrigin::OwnInput;
}

bool is_exit(const BoundAction& action) {
  const auto* a = std::get_if<HotkeyAction>(&action);
  return a != nullptr && *a == HotkeyAction::Exit;
}

// Builds one bracketed list for the log, each name quoted and parted by a comma; no modifiers give
// [].
log::Raw modifiers_field(const std::vector<std::string>& modifiers) {
  std::string out = "[";
  for (std::size_t i = 0; i < modifiers.size(); ++i) {
    if (i > 0) out += ", ";
    diag::append_quoted(out, modifiers[i]);
  }
  out += "]";
  return log::Raw{std::move(out)};
}

}  // namespace

void run_action(const QueuedAction& action, const HotkeyContext& context) {
  // The window in front is asked for when the action runs, not when the key was pressed, so a
  // switch that waited in the queue starts from what the switches before it left. The context's
  // window_system must be set.
  switch_window(action, context, context.window_system->foreground_process());
}

bool HotkeyDebounce::admit(std::uint32_t id, std::chrono::steady_clock::time_point now) {
  auto it = last_.find(id);
  // The window is measured from the last press acted upon, and a refused press does not extend it:
  // of presses at 0, 100 and 160 ms the first and third count. A gap of exactly 150 ms counts too.
  if (it != last_.end() && (now < it->second || now - it->second < kWindow)) return false;
  last_[id] = now;
  return true;
}

// Keeps references to the system and the registrar, so both must outlive the engine. An empty
// runner is replaced by run_action.
HotkeyEngine::HotkeyEngine(HotkeySystem& system, HotkeyRegistrar& registrar, ActionRunner run)
    : system_(system), registrar_(registrar), run_(run ? std::move(run) : ActionRunner(run_action)) {}

void HotkeyEngine::apply(const HotkeyCommand& command) {
  // Any command, a pause included, starts the once-only failure reports afresh, so a key that is
  // still refused is logged once more.
  failed_quietly_.clear();
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HotkeyReload>) {
          unregister_all(/*loud=*/true);
          {
            // This lock ends with its block, before plan runs: register_one takes the same lock
            // for writing again.
            auto actions = system_.actions.write();
            if (actions.poisoned()) {
              TZ_ERROR(kEngineTarget, "Failed to clear action map (lock poisoned)", log::kv("error", kPoisonedLockText));
            } else {
              actions->clear();
            }
          }
          TZ_INFO(kEngineTarget, "Unregistered all hotkeys");
          // Emptying the plan is what makes a reload replace the bindings; a register command
          // skips this and appends to them.
          plan_.clear();
          plan(c);
          TZ_INFO(kEngineTarget, "Hotkeys reloaded");
        } else if constexpr (std::is_same_v<C, HotkeyPause>) {
          // A repeated pause or unpause changes nothing, so pauses do not nest: one unpause ends
          // them.
          if (c.paused == paused_) return;
          paused_ = c.paused;
          if (paused_) {
            unregister_all(/*loud=*/false);
            TZ_DEBUG(kEngineTarget, "Hotkeys paused while a hotkey field has the keyboard");
          } else {
            register_planned();
            TZ_DEBUG(kEngineTarget, "Hotkeys back after a hotkey field", log::kv("count", registered_.size()));
          }
        } else if constexpr (std::is_same_v<C, HotkeyBarSignals>) {
          bar_ = c.signals;
          // The new receiver has been told nothing yet, so what the earlier one heard must not
          // suppress its first report.
          told_front_.reset();
          if (bar_follows_) tell_bar_front();
        } else if constexpr (std::is_same_v<C, HotkeyBarHidden>) {
          set_bar_hidden(c.hidden, /*by_key=*/false);
        } else {
          static_assert(std::is_same_v<C, HotkeyRegister>);
          plan(c);
        }
      },
      command);
}

template <typename Command>
void HotkeyEngine::plan(const Command& command) {
  // Marks where this command's bindings begin. With two planned and three arriving, first is 2:
  // entries 0 and 1 are the earlier ones, 2 to 4 the new ones, which alone are registered loudly.
  const std::size_t first = plan_.size();
  for (const HotKey& hotkey : command.hotkeys) plan_.push_back(Planned{hotkey, hotkey.action, false});
  for (const OptionBinding& option : command.options) plan_.push_back(Planned{option.hotkey, option.action, true});

  follow(command.only_in_game, command.bar_follows_front);
  // During a pause the keys are registered as asked (their lines and failures
  // are logged) and released again at once.
  struct PauseAfter {
    HotkeyEngine& engine;
    // Runs on the early return below as well as at the end, after the registrations have been
    // tried.
    ~PauseAfter() {
      if (engine.paused_) engine.unregister_all(/*loud=*/false);
    }
  } pause_after{*this};
  // With only_in_game off nothing is held and the registrar is not asked. held_back_ still has the
  // earlier state here; it is overwritten only after both changes of state have been dealt with.
  const bool hold = only_in_game_ && !registrar_.game_in_front();
  if (hold && !held_back_) unregister_all(/*loud=*/false);  // bindings of an earlier command
  if (!hold && held_back_) {
    // Held back until now: the earlier bindings come back quietly (the
    // show/hide key too, which may have stayed), the new ones as asked.
    unregister_all(/*loud=*/false);
    // Stops at first, since the loop at the end registers the new bindings; going further would
    // ask for them twice. After a reload first is 0 and nothing is done here.
    for (std::size_t i = 0; i < first; ++i) register_one(plan_[i], /*loud=*/false);
  }
  held_back_ = hold;
  if (hold) {
    TZ_INFO(kEngineTarget, "Hotkeys wait for a game window in front", log::kv("count", plan_.size() - first));
    hold_back();
    return;
  }
  for (std::size_t i = first; i < plan_.size(); ++i) register_one(plan_[i], /*loud=*/true);
}

// Runs before plan asks what is in front, so a change after that question is already being
// followed.
void HotkeyEngine::follow(bool only_in_game, bool bar_follows_front) {
  const bool was_following = only_in_game_ || bar_follows_;
  const bool bar_was_following = bar_follows_;
  only_in_game_ = only_in_game;
  bar_follows_ = bar_follows_front;
  // The registrar serves two needs with one switch, so it is called only when the first need
  // appears or the last one ends. If the bar starts to follow while only_in_game is already on,
  // nothing is switched.
  if ((only_in_game_ || bar_follows_) != was_following) registrar_.follow_foreground(only_in_game_ || bar_follows_);
  // Told where things stand as the bar starts to follow; a bar that no
  // longer follows decides alone.
  if (bar_follows_ && !bar_was_following) tell_bar_front();
  if (!bar_follows_) told_front_.reset();
}

void HotkeyEngine::on_foreground(bool game_in_front) {
  // An empty told_front_ differs from both true and false, so the first report gets through; after
  // that a repeated value is not sent again.
  if (bar_follows_ && bar_.front && told_front_ != game_in_front) {
    told_front_ = game_in_front;
    TZ_TRACE(kEngineTarget, "Bar told of the window in front", log::kv("game_in_front", game_in_front));
    bar_.front(game_in_front);
  }
  // The keys already match in two cases: a game in front with nothing held back, or another
  // program in front with the keys held back. Repeated reports therefore cause no registrations.
  if (!only_in_game_ || game_in_front == !held_back_) return;
  if (paused_) {
    held_back_ = !game_in_front;  // followed up when the pause ends
    return;
  }
  if (game_in_front) {
    held_back_ = false;
    // The show/hide key may still be registered: it is left out of the round.
    const std::vector<std::uint32_t> kept = registered_;
    for (const Planned& planned : plan_) {
      const auto registration = registration_of(planned.hotkey, planned.option);
      // The list compared with was copied before the loop because register_one appends to
      // registered_ as it goes. A binding without a valid registration falls through to
      // register_one, which passes over it quietly.
      if (registration && std::find(kept.begin(), kept.end(), registration->id) != kept.end()) continue;
      register_one(planned, /*loud=*/false);
    }
    TZ_DEBUG(kEngineTarget, "Hotkeys registered for the window in front", log::kv("count", registered_.size()));
  } else {
    held_back_ = true;
    hold_back();
    TZ_DEBUG(kEngineTarget, "Hotkeys released while another program is in front");
  }
}

// Releases everything first, so no key is asked for while it is still registered. held_back_ was
// kept up to date during the pause and decides how much comes back.
void HotkeyEngine::register_planned() {
  unregister_all(/*loud=*/false);
  if (held_back_) {
    hold_back();
    return;
  }
  for (const Planned& planned : plan_) register_one(planned, /*loud=*/false);
}

// Asks the registrar and reports even an unchanged answer, unlike on_foreground; recording it
// keeps the next foreground report from repeating it.
void HotkeyEngine::tell_bar_front() {
  if (!bar_.front) return;
  told_front_ = registrar_.game_in_front();
  bar_.front(*told_front_);
}

// Starts from nothing on each call, so it may be repeated: registered_ ends up empty, or with the
// show/hide key alone if the bar is hidden and the system takes that key.
void HotkeyEngine::hold_back() {
  unregister_all(/*loud=*/false);
  if (!hidden_by_key_) return;
  // The key that brings the bar back stays, whatever is in front.
  for (const Planned& planned : plan_) {
    if (std::holds_alternative<ToggleBar>(planned.action)) register_one(planned, /*loud=*/false);
  }
}

void HotkeyEngine::toggle_bar() { set_bar_hidden(!hidden_by_key_, /*by_key=*/true); }

void HotkeyEngine::set_bar_hidden(bool hidden, bool by_key) {
  const bool changed = hidden != hidden_by_key_;
  hidden_by_key_ = hidden;
  if (by_key) {
    TZ_INFO(kEngineTarget, hidden_by_key_ ? "Bar hidden by its key" : "Bar shown by its key");
  } else if (changed) {
    TZ_DEBUG(kEngineTarget, hidden_by_key_ ? "Bar hidden by the bar's request" : "Bar shown by the bar's request");
  }
  // The bar is told even if the state was already so, which answers a repeated request too.
  if (bar_.hidden_by_key) bar_.hidden_by_key(hidden_by_key_);
  // When the keys are not held back, the show/hide key is registered along with the others,
  // whichever state the bar is in.
  if (!changed || !held_back_) return;
  // Another program is in front: hidden, the key that brings the bar back
  // stays; shown again, it goes with the others.
  if (hidden_by_key_) {
    hold_back();
  } else {
    unregister_all(/*loud=*/false);
  }
}

// Touches the registrations and leaves the action map as it is; register_one writes the entries
// again when the keys come back.
void HotkeyEngine::unregister_all(bool loud) {
  for (std::uint32_t id : registered_) {
    if (auto done = registrar_.unregister_hotkey(id); !done && loud) {
      TZ_WARN(kEngineTarget, "Failed to unregister hotkey", log::kv("id", id), log::kv("error", log::Raw{done.error()}));
    }
  }
  // Ids are forgotten even where unregistering failed, so a later call does not try them again.
  registered_.clear();
}

void HotkeyEngine::release_all() { unregister_all(/*loud=*/false); }

void HotkeyEngine::register_one(const Planned& planned, bool loud) {
  const HotKey& hotkey = planned.hotkey;
  const std::optional<HotkeyRegistration> registration = registration_of(hotkey, planned.option);
  if (!registration) {
    if (loud) TZ_WARN(kEngineTarget, "Invalid key code", log::kv("key", hotkey.key));
    return;
  }
  if (auto done = registrar_.register_hotkey(*registration); !done) {
    // A key refused while the window in front is followed would otherwise log an error at each
    // change. The first quiet failure is logged and its id remembered until the next command.
    const bool first_time = std::find(failed_quietly_.begin(), failed_quietly_.end(), registration->id) ==
                            failed_quietly_.end();
    if (loud || first_time) {
      TZ_ERROR(kEngineTarget, "Failed to register hotkey", log::kv("key", hotkey.key), log::kv("error", log::Raw{done.error()}));
    }
    if (!loud && first_time) failed_quietly_.push_back(registration->id);
    return;
  }
  registered_.push_back(registration->id);
  {
    // Entered only after the system took the key, so a refused one adds no entry.
    auto actions = system_.actions.write();
    if (actions.poisoned()) {
      TZ_ERROR(kEngineTarget, "Failed to update action map (lock poisoned)", log::kv("key", hotkey.key),
               log::kv("error", kPoisonedLockText));
    } else {
      (*actions)[registration->id] = planned.action;
    }
  }
  if (loud) {
    TZ_INFO(kEngineTarget, "Registered hotkey", log::kv("key", hotkey.key), log::kv("modifiers", modifiers_field(hotkey.modifiers)),
            log::kv("action", action_field(planned.action)));
  }
}

void HotkeyEngine::on_press(std::uint32_t id, std::chrono::steady_clock::time_point now) {
  // Comes before the lookup, so a repeat within the window costs no lock.
  if (!debounce_.admit(id, now)) return;

  // The lookup ends before the context is taken: the two locks are never held together.
  std::optional<BoundAction> action;
  {
    auto actions = system_.actions.read();
    if (actions.poisoned()) {
      TZ_ERROR(kEngineModelTarget, "Hotkey action map lock poisoned", log::kv("error", kPoisonedLockText),
               log::kv("hotkey_id", id));
      return;
    }
    auto it = actions->find(id);
    if (it != actions->end()) action = it->second;
  }
  if (!action) return;
  // Answered before the context is looked at, so the show/hide key works even while no context is
  // set.
  if (std::holds_alternative<ToggleBar>(*action)) {
    toggle_bar();
    return;
  }

  // Held until the hand-over is done, because the context is passed on by reference; whoever
  // replaces or clears it waits until then.
  auto held_context = system_.context.read();
  if (held_context.poisoned()) {
    TZ_ERROR(kEngineModelTarget, "Hotkey context lock poisoned", log::kv("error", kPoisonedLockText));
    return;
  }
  if (!*held_context) {
    TZ_WARN(kEngineTarget, "Hotkey context not initialized");
    return;
  }
  // The line is written after the switch (see switch_window); queued, it is
  // left to the action task.
  const log::WakeWriterLater wake_later;
  TZ_INFO(kEngineTarget, "Processing hotkey action", log::kv("action", action_field(*action)));
  // Moves the action away, so the log line has to come first. The press's own time travels with
  // it.
  hand_over(QueuedAction{std::move(*action), now, origin_of(id)}, **held_context);
}

void HotkeyEngine::hand_over(const QueuedAction& queued, const HotkeyContext& context) {
  // Starts out as Closed, so a context without a sender is treated like one whose action task has
  // ended.
  std::expected<void, rt::TrySendError> sent = std::unexpected(rt::TrySendError::Closed);
  if (context.action_sender) sent = context.action_sender->try_send(queued);
  if (sent) {
    if (dropped_ > 0) {
      TZ_INFO(kEngineTarget, "Hotkey actions queued again", log::kv("dropped", std::exchange(dropped_, 0)));
    }
    log::WakeWriterLater::hand_over();
    return;
  }
  // Exit must not be lost to a full or closed queue, so it runs on this thread, ahead of the tests
  // that drop other actions. A runner that returns ends the press here, and it is not counted as
  // dropped.
  if (is_exit(queued.action)) {
    run_(queued, context);  // ends the process: nothing to wait for
    return;
  }
  if (sent.error() == rt::TrySendError::Closed) {
    TZ_DEBUG(kEngineTarget, "Hotkey action dropped: the action task has ended", log::kv("action", action_field(queued.action)));
    return;
  }
  // The switches queued before it are still to run: this press is surplus.
  if (dropped_++ == 0) {
    // Only the first drop warns: of three refused presses in a row, the second and third log at
    // DEBUG with counts 2 and 3.
    TZ_WARN(kEngineTarget, "Hotkey actions dropped while the switches before them are still queued",
            log::kv("action", action_field(queued.action)));
  } else {
    TZ_DEBUG(kEngineTarget, "Hotkey action dropped", log::kv("action", action_field(queued.action)), log::kv("dropped", dropped_));
  }
}

}  // namespace tarvo
