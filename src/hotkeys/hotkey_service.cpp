#include "hotkeys/hotkey_service.hpp"

#include <algorithm>
#include <atomic>

#include <asio/steady_timer.hpp>

#include "escape.hpp"
#include "events/tab_order.hpp"
#include "lib.hpp"
#include "logging.hpp"
#include "visit.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kTarget = "tarvo_rozu::hotkey";
constexpr std::string_view kModelTarget = "tarvo_rozu::models::hotkey";

log::Raw action_field(const BoundAction& action) { return log::Raw{std::string(bound_action_name(action))}; }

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

// ------------------------------------------------------------ command queue

std::expected<void, std::string> HotkeyCommandQueue::send(HotkeyCommand command) {
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::string("sending on a closed channel"));
    queue_.push_back(std::move(command));
  }
  if (wake_) wake_();
  return {};
}

std::optional<HotkeyCommand> HotkeyCommandQueue::try_recv() {
  std::lock_guard lock(mutex_);
  if (queue_.empty()) return std::nullopt;
  HotkeyCommand command = std::move(queue_.front());
  queue_.pop_front();
  return command;
}

void HotkeyCommandQueue::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool HotkeyCommandQueue::is_closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

// ------------------------------------------------------- the process-wide API

namespace {
std::atomic<HotkeySystem*> g_hotkey_system{nullptr};  // owned by the live HotkeyService
}  // namespace

HotkeySystem* hotkey_system() { return g_hotkey_system.load(std::memory_order_acquire); }

bool install_hotkey_system(HotkeySystem* system) {
  HotkeySystem* expected = nullptr;
  return g_hotkey_system.compare_exchange_strong(expected, system, std::memory_order_acq_rel);
}

void withdraw_hotkey_system(HotkeySystem* system) {
  HotkeySystem* expected = system;
  g_hotkey_system.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

std::expected<void, std::string> register_hotkeys(const std::vector<HotKey>& hotkeys) {
  return register_bindings(HotkeySet{.hot_keys = hotkeys});
}

std::expected<void, std::string> reload_hotkeys(const std::vector<HotKey>& hotkeys) {
  return reload_bindings(HotkeySet{.hot_keys = hotkeys});
}

std::expected<void, std::string> register_bindings(const HotkeySet& set) {
  HotkeySystem* system = hotkey_system();
  if (system == nullptr) return std::unexpected(std::string("Failed to send register command: not initialized"));
  auto sent = system->commands->send(HotkeyRegister{set.hot_keys, set.options, set.only_in_game});
  if (!sent) return std::unexpected("Failed to send register command: " + sent.error());
  return {};
}

std::expected<void, std::string> reload_bindings(const HotkeySet& set) {
  HotkeySystem* system = hotkey_system();
  if (system == nullptr) return std::unexpected(std::string("Hotkey system not initialized"));
  auto sent = system->commands->send(HotkeyReload{set.hot_keys, set.options, set.only_in_game});
  if (!sent) return std::unexpected("Failed to send reload command: " + sent.error());
  return {};
}

void set_hotkey_context(asio::any_io_executor runtime, std::shared_ptr<WindowSystem> window_system,
                        std::shared_ptr<WindowBus> window_bus, std::shared_ptr<ActionQueue> action_sender) {
  HotkeySystem* system = hotkey_system();
  if (system == nullptr) return;
  SharedMutex::WriteGuard guard = system->context_lock.write();
  if (guard.poisoned()) {
    TZ_WARN(kModelTarget, "Hotkey context lock poisoned, recovering", log::kv("error", kPoisonedLockText));
  }
  system->context = HotkeyContext{std::move(runtime), std::move(window_system), std::move(window_bus),
                                  std::move(action_sender)};
}

void clear_hotkey_context() {
  HotkeySystem* system = hotkey_system();
  if (system == nullptr) return;
  std::optional<HotkeyContext> old;
  {
    SharedMutex::WriteGuard guard = system->context_lock.write();
    old.swap(system->context);
  }
}

namespace {

void run_action(const QueuedAction& action, const HotkeyContext& context) {
  switch_window(action, context, foreground_process());
}

}  // namespace

rt::Task<void> run_hotkey_action_task(std::shared_ptr<ActionQueue> queue) {
  while (true) {
    std::optional<QueuedAction> action = co_await queue->recv();
    const log::WakeWriterLater wake_later;  // the press's line and the action's (see switch_window)
    if (!action) co_return;
    HotkeySystem* system = hotkey_system();
    if (system == nullptr) co_return;
    SharedMutex::ReadGuard guard = system->context_lock.read();
    if (guard.poisoned()) {
      TZ_ERROR(kModelTarget, "Hotkey context lock poisoned", log::kv("error", kPoisonedLockText));
      continue;
    }
    if (system->context) run_action(*action, *system->context);
  }
}

// ------------------------------------------------------ the thread's rules

bool HotkeyDebounce::admit(std::uint32_t id, std::chrono::steady_clock::time_point now) {
  auto it = last_.find(id);
  if (it != last_.end() && (now < it->second || now - it->second < kWindow)) return false;
  last_[id] = now;
  return true;
}

HotkeyEngine::HotkeyEngine(HotkeySystem& system, HotkeyRegistrar& registrar, ActionRunner run)
    : system_(system), registrar_(registrar), run_(run ? std::move(run) : ActionRunner(run_action)) {}

void HotkeyEngine::apply(const HotkeyCommand& command) {
  failed_quietly_.clear();
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HotkeyReload>) {
          unregister_all(/*loud=*/true);
          {
            SharedMutex::WriteGuard guard = system_.action_map->lock.write();
            if (guard.poisoned()) {
              TZ_ERROR(kTarget, "Failed to clear action map (lock poisoned)", log::kv("error", kPoisonedLockText));
            } else {
              system_.action_map->actions.clear();
            }
          }
          TZ_INFO(kTarget, "Unregistered all hotkeys");
          plan_.clear();
          plan(c);
          TZ_INFO(kTarget, "Hotkeys reloaded");
        } else {
          static_assert(std::is_same_v<C, HotkeyRegister>);
          plan(c);
        }
      },
      command);
}

template <typename Command>
void HotkeyEngine::plan(const Command& command) {
  const std::size_t first = plan_.size();
  for (const HotKey& hotkey : command.hotkeys) plan_.push_back(Planned{hotkey, hotkey.action});
  for (const OptionBinding& option : command.options) plan_.push_back(Planned{option.hotkey, option.action});

  if (command.only_in_game != only_in_game_) {
    only_in_game_ = command.only_in_game;
    registrar_.follow_foreground(only_in_game_);
  }
  const bool hold = only_in_game_ && !registrar_.game_in_front();
  if (hold && !held_back_) unregister_all(/*loud=*/false);  // bindings of an earlier command
  if (!hold && held_back_) {
    // Held back until now: the earlier bindings come back quietly, the new ones as asked.
    for (std::size_t i = 0; i < first; ++i) register_one(plan_[i], /*loud=*/false);
  }
  held_back_ = hold;
  if (hold) {
    TZ_INFO(kTarget, "Hotkeys wait for a game window in front", log::kv("count", plan_.size() - first));
    return;
  }
  for (std::size_t i = first; i < plan_.size(); ++i) register_one(plan_[i], /*loud=*/true);
}

void HotkeyEngine::on_foreground(bool game_in_front) {
  if (!only_in_game_ || game_in_front == !held_back_) return;
  if (game_in_front) {
    held_back_ = false;
    for (const Planned& planned : plan_) register_one(planned, /*loud=*/false);
    TZ_DEBUG(kTarget, "Hotkeys registered for the window in front", log::kv("count", registered_.size()));
  } else {
    held_back_ = true;
    unregister_all(/*loud=*/false);
    TZ_DEBUG(kTarget, "Hotkeys released while another program is in front");
  }
}

void HotkeyEngine::unregister_all(bool loud) {
  for (std::uint32_t id : registered_) {
    if (auto done = registrar_.unregister_hotkey(id); !done && loud) {
      TZ_WARN(kTarget, "Failed to unregister hotkey", log::kv("id", id), log::kv("error", log::Raw{done.error()}));
    }
  }
  registered_.clear();
}

void HotkeyEngine::release_all() { unregister_all(/*loud=*/false); }

void HotkeyEngine::register_one(const Planned& planned, bool loud) {
  const HotKey& hotkey = planned.hotkey;
  const std::optional<HotkeyRegistration> registration = registration_of(hotkey);
  if (!registration) {
    if (loud) TZ_WARN(kTarget, "Invalid key code", log::kv("key", hotkey.key));
    return;
  }
  if (auto done = registrar_.register_hotkey(*registration); !done) {
    const bool first_time = std::find(failed_quietly_.begin(), failed_quietly_.end(), registration->id) ==
                            failed_quietly_.end();
    if (loud || first_time) {
      TZ_ERROR(kTarget, "Failed to register hotkey", log::kv("key", hotkey.key), log::kv("error", log::Raw{done.error()}));
    }
    if (!loud && first_time) failed_quietly_.push_back(registration->id);
    return;
  }
  registered_.push_back(registration->id);
  {
    SharedMutex::WriteGuard guard = system_.action_map->lock.write();
    if (guard.poisoned()) {
      TZ_ERROR(kTarget, "Failed to update action map (lock poisoned)", log::kv("key", hotkey.key),
               log::kv("error", kPoisonedLockText));
    } else {
      system_.action_map->actions[registration->id] = planned.action;
    }
  }
  if (loud) {
    TZ_INFO(kTarget, "Registered hotkey", log::kv("key", hotkey.key), log::kv("modifiers", modifiers_field(hotkey.modifiers)),
            log::kv("action", action_field(planned.action)));
  }
}

void HotkeyEngine::on_press(std::uint32_t id, std::chrono::steady_clock::time_point now) {
  if (!debounce_.admit(id, now)) return;

  // The lookup ends before the context is taken: the two locks are never held together.
  std::optional<BoundAction> action;
  {
    SharedMutex::ReadGuard guard = system_.action_map->lock.read();
    if (guard.poisoned()) {
      TZ_ERROR(kModelTarget, "Hotkey action map lock poisoned", log::kv("error", kPoisonedLockText),
               log::kv("hotkey_id", id));
      return;
    }
    auto it = system_.action_map->actions.find(id);
    if (it != system_.action_map->actions.end()) action = it->second;
  }
  if (!action) return;

  SharedMutex::ReadGuard guard = system_.context_lock.read();
  if (guard.poisoned()) {
    TZ_ERROR(kModelTarget, "Hotkey context lock poisoned", log::kv("error", kPoisonedLockText));
    return;
  }
  if (!system_.context) {
    TZ_WARN(kTarget, "Hotkey context not initialized");
    return;
  }
  const HotkeyContext& context = *system_.context;
  // The line is written after the switch (see switch_window); queued, it is
  // left to the action task.
  const log::WakeWriterLater wake_later;
  TZ_INFO(kTarget, "Processing hotkey action", log::kv("action", action_field(*action)));
  const QueuedAction queued{std::move(*action), now};
  if (context.action_sender && context.action_sender->try_send(queued)) {
    log::WakeWriterLater::hand_over();
    return;
  }
  // The queue is full or gone (or there is none): the action runs here.
  carry_out(queued, context);
}

void HotkeyEngine::carry_out(const QueuedAction& action, const HotkeyContext& context) { run_(action, context); }

// ------------------------------------------------------------ switching

namespace {

// The place in `ordered` of the foreground window when it is one of the
// tabs, otherwise of the first one marked active.
std::optional<std::size_t> current_index(const std::vector<TabInstance>& ordered, std::optional<WindowId> foreground) {
  auto current = ordered.end();
  if (foreground) {
    current = std::find_if(ordered.begin(), ordered.end(), [&](const TabInstance& t) { return t.id == *foreground; });
  }
  if (current == ordered.end()) {
    current = std::find_if(ordered.begin(), ordered.end(), [](const TabInstance& t) { return t.active; });
  }
  if (current == ordered.end()) return std::nullopt;
  return static_cast<std::size_t>(current - ordered.begin());
}

// The id of that tab.
std::optional<WindowId> current_id(const std::vector<TabInstance>& ordered, std::optional<WindowId> foreground) {
  const std::optional<std::size_t> i = current_index(ordered, foreground);
  if (!i) return std::nullopt;
  return ordered[*i].id;
}

}  // namespace

std::optional<SwitchTarget> choose_switch_target(const std::vector<TabInstance>& ordered, HotkeyAction action,
                                                 std::optional<WindowId> foreground) {
  if (ordered.empty()) return std::nullopt;
  const std::size_t n = ordered.size();
  const std::optional<std::size_t> current = current_index(ordered, foreground);
  if (!current) return SwitchTarget{std::nullopt, ordered[0].id};
  const std::size_t i = *current;
  const std::size_t target = action == HotkeyAction::BackWindow ? (i + n - 1) % n : (i + 1) % n;
  return SwitchTarget{ordered[i].id, ordered[target].id};
}

std::vector<TabInstance> group_tabs(const std::vector<TabInstance>& ordered, const std::vector<std::string>& members) {
  std::vector<TabInstance> out;
  for (const std::string& member : members) {
    const auto tab = std::find_if(ordered.begin(), ordered.end(),
                                  [&](const TabInstance& t) { return t.char_name && *t.char_name == member; });
    if (tab == ordered.end()) continue;
    const bool taken = std::any_of(out.begin(), out.end(), [&](const TabInstance& t) { return t.id == tab->id; });
    if (!taken) out.push_back(*tab);
  }
  return out;
}

std::optional<SwitchTarget> choose_bound_target(const std::vector<TabInstance>& ordered, const BoundAction& action,
                                                std::optional<WindowId> foreground) {
  return std::visit(
      overloaded{
          [&](const HotkeyAction& a) { return choose_switch_target(ordered, a, foreground); },
          [&](const FocusCharacter& c) -> std::optional<SwitchTarget> {
            const auto tab = std::find_if(ordered.begin(), ordered.end(),
                                          [&](const TabInstance& t) { return t.char_name && *t.char_name == c.name; });
            if (tab == ordered.end()) return std::nullopt;
            return SwitchTarget{current_id(ordered, foreground), tab->id};
          },
          [&](const CycleStep& g) -> std::optional<SwitchTarget> {
            const auto step = g.back ? HotkeyAction::BackWindow : HotkeyAction::NextWindow;
            const std::optional<SwitchTarget> within = choose_switch_target(group_tabs(ordered, g.members), step, foreground);
            if (!within) return std::nullopt;
            return SwitchTarget{current_id(ordered, foreground), within->target_id};
          },
      },
      action);
}

void switch_window(const QueuedAction& action, const HotkeyContext& context, std::optional<WindowId> foreground) {
  if (const auto* a = std::get_if<HotkeyAction>(&action.action); a && *a == HotkeyAction::Exit) {
    // The press's "Processing hotkey action" line is queued already; it reaches the file.
    exit_process(0, std::chrono::milliseconds(100));
  }
  // The lines of a switch are written after the client's activation: the
  // focus report wakes the writer. Without a switch, the caller's scope does.
  const log::WakeWriterLater wake_later;
  const std::vector<TabInstance> snapshot = context.window_bus->try_window_snapshot();
  TZ_TRACE(kTarget, "Processing window switching", log::kv("count", snapshot.size()));
  if (snapshot.empty()) return;

  const Config config = read_config();
  const std::vector<TabInstance> ordered = apply_rozu_order(snapshot, config.rozu_order);
  const std::optional<SwitchTarget> target = choose_bound_target(ordered, action.action, foreground);
  if (!target) {
    if (const auto* c = std::get_if<FocusCharacter>(&action.action)) {
      TZ_DEBUG(kTarget, "No tab for the character of this hotkey", log::kv("name", c->name));
    } else if (const auto* g = std::get_if<CycleStep>(&action.action)) {
      TZ_DEBUG(kTarget, "No tab for the members of this cycle group", log::kv("group", g->group));
    }
    return;
  }
  TZ_INFO(kTarget, "Switching window focus", log::kv("action", action_field(action.action)),
          log::kv("prev_id", log::Raw{diag::of(target->prev_id)}), log::kv("target_id", target->target_id));

  const auto before_focus = std::chrono::steady_clock::now();
  context.window_system->focus_process_window(target->target_id, {.restore_minimized = config.restore_minimized});
  const auto after_focus = std::chrono::steady_clock::now();
  if (action.pressed != std::chrono::steady_clock::time_point{}) {
    using us = std::chrono::microseconds;
    TZ_TRACE(kTarget, "Hotkey press to focus", log::kv("to_focus_us", std::chrono::duration_cast<us>(before_focus - action.pressed).count()),
             log::kv("through_focus_us", std::chrono::duration_cast<us>(after_focus - action.pressed).count()));
  }

  // The report waits for the client's activation (kActivationGrace); the
  // runtime ending first drops it.
  // A focus change reported meanwhile (the observer's report of this very
  // activation, or a later change) is newer: then this report is dropped.
  auto bus = context.window_bus;
  const std::uint64_t seen = bus->focus_reports();
  const SwitchTarget chosen = *target;
  auto grace = std::make_shared<asio::steady_timer>(context.runtime, kActivationGrace);
  grace->async_wait([grace, bus = std::move(bus), seen, chosen](const asio::error_code& error) {
    const log::WakeWriterLater wake_after;  // wakes the writer for the switch's lines
    if (error) return;
    auto reported = bus->report_focus_change_since(seen, chosen.prev_id, chosen.target_id);
    if (!reported) {
      TZ_WARN(kTarget, "Failed to report focus change", log::kv("prev_id", log::Raw{diag::of(chosen.prev_id)}),
              log::kv("target_id", chosen.target_id), log::kv("error", reported.error().message()));
    }
  });
  log::WakeWriterLater::hand_over();
}

}  // namespace tarvo
