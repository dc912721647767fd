#include "hotkeys/hotkey_service.hpp"

#include <algorithm>
#include <atomic>

#include <asio/post.hpp>

#include "escape.hpp"
#include "events/tab_order.hpp"
#include "lib.hpp"
#include "logging.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kTarget = "tarvo_rozu::hotkey";
constexpr std::string_view kModelTarget = "tarvo_rozu::models::hotkey";

log::Raw action_field(HotkeyAction action) { return log::Raw{std::string(action_name(action))}; }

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
  HotkeySystem* system = hotkey_system();
  if (system == nullptr) return std::unexpected(std::string("Failed to send register command: not initialized"));
  auto sent = system->commands->send(HotkeyRegister{hotkeys});
  if (!sent) return std::unexpected("Failed to send register command: " + sent.error());
  return {};
}

std::expected<void, std::string> reload_hotkeys(const std::vector<HotKey>& hotkeys) {
  HotkeySystem* system = hotkey_system();
  if (system == nullptr) return std::unexpected(std::string("Hotkey system not initialized"));
  auto sent = system->commands->send(HotkeyReload{hotkeys});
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
  std::visit(
      [&](const auto& c) {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HotkeyReload>) {
          for (std::uint32_t id : registered_) {
            if (auto done = registrar_.unregister_hotkey(id); !done) {
              TZ_WARN(kTarget, "Failed to unregister hotkey", log::kv("id", id),
                      log::kv("error", log::Raw{done.error()}));
            }
          }
          registered_.clear();
          {
            SharedMutex::WriteGuard guard = system_.action_map->lock.write();
            if (guard.poisoned()) {
              TZ_ERROR(kTarget, "Failed to clear action map (lock poisoned)", log::kv("error", kPoisonedLockText));
            } else {
              system_.action_map->actions.clear();
            }
          }
          TZ_INFO(kTarget, "Unregistered all hotkeys");
          for (const HotKey& hotkey : c.hotkeys) register_one(hotkey);
          TZ_INFO(kTarget, "Hotkeys reloaded");
        } else {
          static_assert(std::is_same_v<C, HotkeyRegister>);
          for (const HotKey& hotkey : c.hotkeys) register_one(hotkey);
        }
      },
      command);
}

void HotkeyEngine::release_all() {
  for (std::uint32_t id : registered_) (void)registrar_.unregister_hotkey(id);
  registered_.clear();
}

void HotkeyEngine::register_one(const HotKey& hotkey) {
  const std::optional<HotkeyRegistration> registration = registration_of(hotkey);
  if (!registration) {
    TZ_WARN(kTarget, "Invalid key code", log::kv("key", hotkey.key));
    return;
  }
  if (auto done = registrar_.register_hotkey(*registration); !done) {
    TZ_ERROR(kTarget, "Failed to register hotkey", log::kv("key", hotkey.key), log::kv("error", log::Raw{done.error()}));
    return;
  }
  registered_.push_back(registration->id);
  {
    SharedMutex::WriteGuard guard = system_.action_map->lock.write();
    if (guard.poisoned()) {
      TZ_ERROR(kTarget, "Failed to update action map (lock poisoned)", log::kv("key", hotkey.key),
               log::kv("error", kPoisonedLockText));
    } else {
      system_.action_map->actions[registration->id] = hotkey.action;
    }
  }
  TZ_INFO(kTarget, "Registered hotkey", log::kv("key", hotkey.key), log::kv("modifiers", modifiers_field(hotkey.modifiers)),
          log::kv("action", action_field(hotkey.action)));
}

void HotkeyEngine::on_press(std::uint32_t id, std::chrono::steady_clock::time_point now) {
  if (!debounce_.admit(id, now)) return;

  // The lookup ends before the context is taken: the two locks are never held together.
  std::optional<HotkeyAction> action;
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
  TZ_INFO(kTarget, "Processing hotkey action", log::kv("action", action_field(*action)));
  const QueuedAction queued{*action, now};
  if (context.action_sender && context.action_sender->try_send(queued)) return;
  // The queue is full or gone (or there is none): the action runs here.
  carry_out(queued, context);
}

void HotkeyEngine::carry_out(const QueuedAction& action, const HotkeyContext& context) { run_(action, context); }

// ------------------------------------------------------------ switching

std::optional<SwitchTarget> choose_switch_target(const std::vector<TabInstance>& ordered, HotkeyAction action,
                                                 std::optional<WindowId> foreground) {
  if (ordered.empty()) return std::nullopt;
  const std::size_t n = ordered.size();
  auto current = ordered.end();
  if (foreground) {
    current = std::find_if(ordered.begin(), ordered.end(), [&](const TabInstance& t) { return t.id == *foreground; });
  }
  if (current == ordered.end()) {
    current = std::find_if(ordered.begin(), ordered.end(), [](const TabInstance& t) { return t.active; });
  }
  if (current == ordered.end()) return SwitchTarget{std::nullopt, ordered[0].id};
  const std::size_t i = static_cast<std::size_t>(current - ordered.begin());
  const std::size_t target = action == HotkeyAction::BackWindow ? (i + n - 1) % n : (i + 1) % n;
  return SwitchTarget{current->id, ordered[target].id};
}

void switch_window(const QueuedAction& action, const HotkeyContext& context, std::optional<WindowId> foreground) {
  if (action.action == HotkeyAction::Exit) {
    // The press's "Processing hotkey action" line is queued already; it reaches the file.
    exit_process(0, std::chrono::milliseconds(100));
  }
  const std::vector<TabInstance> snapshot = context.window_bus->try_window_snapshot();
  TZ_TRACE(kTarget, "Processing window switching", log::kv("count", snapshot.size()));
  if (snapshot.empty()) return;

  const std::vector<TabInstance> ordered = apply_rozu_order(snapshot, read_config().rozu_order);
  const std::optional<SwitchTarget> target = choose_switch_target(ordered, action.action, foreground);
  if (!target) return;
  TZ_INFO(kTarget, "Switching window focus", log::kv("action", action_field(action.action)),
          log::kv("prev_id", log::Raw{diag::of(target->prev_id)}), log::kv("target_id", target->target_id));

  const auto before_focus = std::chrono::steady_clock::now();
  context.window_system->focus_process_window(target->target_id);
  const auto after_focus = std::chrono::steady_clock::now();
  if (action.pressed != std::chrono::steady_clock::time_point{}) {
    using us = std::chrono::microseconds;
    TZ_TRACE(kTarget, "Hotkey press to focus", log::kv("to_focus_us", std::chrono::duration_cast<us>(before_focus - action.pressed).count()),
             log::kv("through_focus_us", std::chrono::duration_cast<us>(after_focus - action.pressed).count()));
  }

  auto bus = context.window_bus;
  const SwitchTarget chosen = *target;
  asio::post(context.runtime, [bus = std::move(bus), chosen] {
    auto reported = bus->report_focus_change(chosen.prev_id, chosen.target_id);
    if (!reported) {
      TZ_WARN(kTarget, "Failed to report focus change", log::kv("prev_id", log::Raw{diag::of(chosen.prev_id)}),
              log::kv("target_id", chosen.target_id), log::kv("error", reported.error().message()));
    }
  });
}

}  // namespace tarvo
