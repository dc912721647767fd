/*
 * Carries window events from the observer to the window bus through a queue and a single actor
 * coroutine. create() wraps an initialized observer; start() makes the queue, spawns the actor and
 * registers the callback that feeds it, all before observing begins. The actor passes each event
 * to convert_observer_event and hands any result to apply, which makes the matching bus report.
 * Bridge, callback and actor share the active_ flag, so stop() silences both ends of the queue by
 * clearing it.
 */
#include "observers/bridge.hpp"

#include <fmt/format.h>

#include "log/logging.hpp"
#include "models/title.hpp"
#include "base/visit.hpp"

namespace tarvo {

namespace {

constexpr const char* kBridgeTarget = "tarvo_rozu::observer::bridge";

// Logs a failed report instead of returning it, so one failure does not stop the actor. The event
// is taken by value because its strings are moved into the report. Its timestamp is not passed on.
void apply(WindowBus& bus, WindowEvent event) {
  std::visit(
      [&](auto& e) {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, ev::WindowDetected>) {
          // A window the registry learnt of from a listing (not from the hooks)
          // is new to the hooks at its first login: that is a title change.
          if (auto known = bus.find_window(e.instance.id); known && !known->char_name && e.instance.char_name) {
            TZ_DEBUG(kBridgeTarget, "Known window {} now names a character; reporting a title change", e.instance.id);
            // The old title comes from the registry's entry, the new one from the event. The
            // return below keeps the window from being reported as detected as well.
            if (auto r = bus.report_title_change(e.instance.id, std::move(known->title), std::move(e.instance.title)); !r)
              TZ_ERROR(kBridgeTarget, "Failed to report title change: {}", r.error().message());
            return;
          }
          TZ_DEBUG(kBridgeTarget, "Forwarding WindowDetected for: {} (ID: {})", "<redacted>", e.instance.id);
          if (auto r = bus.report_detected_window(std::move(e.instance)); !r)
            TZ_ERROR(kBridgeTarget, "Failed to report detected window: {}", r.error().message());
        } else if constexpr (std::is_same_v<E, ev::WindowClosed>) {
          if (auto r = bus.report_window_closed(e.window_id); !r)
            TZ_ERROR(kBridgeTarget, "Failed to report window closed: {}", r.error().message());
        } else if constexpr (std::is_same_v<E, ev::FocusChanged>) {
          if (auto r = bus.report_focus_change(e.previous_id, e.current_id); !r)
            TZ_ERROR(kBridgeTarget, "Failed to report focus change: {}", r.error().message());
        } else if constexpr (std::is_same_v<E, ev::TitleChanged>) {
          if (auto r = bus.report_title_change(e.window_id, std::move(e.old_title), std::move(e.new_title)); !r)
            TZ_ERROR(kBridgeTarget, "Failed to report title change: {}", r.error().message());
        } else if constexpr (std::is_same_v<E, ev::RefreshRequested> || std::is_same_v<E, ev::WindowListRefreshed> ||
                             std::is_same_v<E, ev::ShowWindowRequested> || std::is_same_v<E, ev::WindowShown> ||
                             std::is_same_v<E, ev::ShowWindowFailed> || std::is_same_v<E, ev::TabOrderChanged> ||
                             std::is_same_v<E, ev::SystemError>) {
          // the conversion never makes these
        } else {
          // Instantiated only for a kind without a branch above, which then stops the build.
          static_assert(unhandled<E>, "every window event kind is named above");
        }
      },
      event);
}

// Handles events one at a time until recv() yields nothing. The parameters are taken by value and
// so live in the coroutine's frame: the actor does not refer to the bridge itself.
rt::Task<void> actor_task(rt::MpscReceiver<ObserverEvent> receiver, std::shared_ptr<WindowBus> bus,
                          std::shared_ptr<std::atomic<bool>> active) {
  TZ_INFO(kBridgeTarget, "Bridge actor started");
  while (true) {
    std::optional<ObserverEvent> event = co_await receiver.recv();
    if (!event) break;
    // Events queued before stop() cleared the flag are still in the queue; they are taken out here
    // and dropped, not reported.
    if (!active->load()) {
      TZ_DEBUG(kBridgeTarget, "Bridge inactive, discarding queued event: {}", to_diag(*event));
      continue;
    }
    TZ_DEBUG(kBridgeTarget, "Actor processing event: {}", to_diag(*event));
    std::optional<WindowEvent> converted = convert_observer_event(*event);
    if (!converted) continue;
    TZ_DEBUG(kBridgeTarget, "Actor forwarding converted event: {}", to_diag(*converted));
    apply(*bus, std::move(*converted));
  }
  TZ_INFO(kBridgeTarget, "Bridge actor stopped");
}

// The compiler does not check a run-time format, so callers must pass valid fmt text with one
// placeholder for the message.
AppError system_error(const char* format, const ObserverError& e) {
  return AppError::system(fmt::format(fmt::runtime(format), e.message()));
}

}  // namespace

// Copies from the event and does not consult the registry, so each created window becomes
// WindowDetected here; apply() decides whether it is really a title change.
std::optional<WindowEvent> convert_observer_event(const ObserverEvent& event) {
  TZ_DEBUG(kBridgeTarget, "Converting observer event: {}", to_diag(event));
  return std::visit(
      [](const auto& e) -> std::optional<WindowEvent> {
        using E = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<E, WindowCreated>) {
          // The tab starts as not active, since focus comes as its own event. The title "Tarvo -
          // Abc (X)" gives the name Abc; a title without a name leaves char_name empty, which
          // apply() tests for.
          return WindowEvent{
              ev::WindowDetected{TabInstance{e.window_id, e.title, false, extract_char_name(e.title)}, e.timestamp}};
        } else if constexpr (std::is_same_v<E, WindowDestroyed>) {
          return WindowEvent{ev::WindowClosed{e.window_id, e.timestamp}};
        } else if constexpr (std::is_same_v<E, WindowActivated>) {
          return WindowEvent{ev::FocusChanged{e.previous_window_id, e.window_id, e.timestamp}};
        } else if constexpr (std::is_same_v<E, WindowTitleChanged>) {
          return WindowEvent{ev::TitleChanged{e.window_id, e.old_title, e.new_title, e.timestamp}};
        } else if constexpr (std::is_same_v<E, WindowDeactivated>) {
          TZ_DEBUG(kBridgeTarget, "WindowDeactivated event not forwarded");
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, WindowMinimized>) {
          TZ_DEBUG(kBridgeTarget, "WindowMinimized event not forwarded");
          return std::nullopt;
        } else if constexpr (std::is_same_v<E, WindowRestored>) {
          TZ_DEBUG(kBridgeTarget, "WindowRestored event not forwarded");
          return std::nullopt;
        } else {
          static_assert(unhandled<E>, "every observer event kind is named above");
        }
      },
      event);
}

ObserverBridge::ObserverBridge(rt::Runtime& runtime, std::shared_ptr<WindowBus> bus,
                               std::unique_ptr<WindowObserver> observer)
    : runtime_(runtime), bus_(std::move(bus)), state_(std::make_shared<ObserverState>()) {
  state_->observer = std::move(observer);
}

// The observer is initialized before the bridge is built, so a failure returns an error and no
// bridge. start() calls initialize again, so an observer must accept a second call.
rt::Task<std::expected<std::unique_ptr<ObserverBridge>, AppError>> ObserverBridge::create(
    rt::Runtime& runtime, std::shared_ptr<WindowBus> bus, ObserverFactory make_observer) {
  std::unique_ptr<WindowObserver> observer = make_observer();
  auto initialized = co_await observer->initialize();
  if (!initialized) {
    co_return std::unexpected(
        AppError::system(fmt::format("Failed to create observer manager: {}", initialized.error().message())));
  }
  // std::make_unique cannot reach the private constructor.
  co_return std::unique_ptr<ObserverBridge>(new ObserverBridge(runtime, std::move(bus), std::move(observer)));
}

rt::Task<std::expected<void, AppError>> ObserverBridge::start() {
  TZ_INFO(kBridgeTarget, "Starting Observer Event Bridge");
  active_->store(true);
  // This copy keeps the lock and the observer alive across the awaits; declared before the guards,
  // it is destroyed after them.
  auto state = state_;
  {
    auto guard = co_await state->lock.lock();
    auto initialized = co_await state->observer->initialize();
    if (!initialized) co_return std::unexpected(system_error("Failed to initialize observer: {}", initialized.error()));
  }
  auto [sender, receiver] = rt::make_mpsc<ObserverEvent>(kBridgeQueueCapacity);
  {
    auto guard = co_await sender_lock_.lock();
    sender_ = sender;
  }
  runtime_.spawn(actor_task(std::move(receiver), bus_, active_));

  auto guard = co_await state->lock.lock();
  // The callback owns its flag and a sender copy and does not refer to the bridge. When the queue
  // is full the event is dropped, so a slow actor costs events instead of holding up the observer.
  state->pending.push_back([active = active_, queue = sender](ObserverEvent event) mutable {
    if (!active->load()) return;
    if (auto sent = queue.try_send(std::move(event)); !sent) {
      TZ_DEBUG(kBridgeTarget, "Bridge channel full or closed, dropping event: {}", rt::try_send_error_text(sent.error()));
    }
  });
  // Registered before observing starts, so the first event finds its callback. The list is then
  // cleared, or a later start() would register the moved-from entries again.
  for (auto& callback : state->pending) state->observer->add_event_callback(std::move(callback));
  state->pending.clear();
  auto started = co_await state->observer->start_observing();
  guard.release();
  if (!started) co_return std::unexpected(system_error("Failed to start observing: {}", started.error()));
  TZ_INFO(kBridgeTarget, "Observer Event Bridge started successfully");
  co_return std::expected<void, AppError>{};
}

rt::Task<std::expected<void, AppError>> ObserverBridge::stop() {
  TZ_INFO(kBridgeTarget, "Stopping Observer Event Bridge");
  // Cleared before the first await, so queued events are already being discarded while the
  // shutdown waits for its locks.
  active_->store(false);
  {
    auto guard = co_await sender_lock_.lock();
    sender_.reset();
  }
  auto state = state_;
  auto guard = co_await state->lock.lock();
  auto stopped = co_await state->observer->stop_observing();
  if (!stopped) co_return std::unexpected(system_error("Failed to stop observing: {}", stopped.error()));
  // Runs only after observing has stopped; an error from stopping returns before this step.
  auto cleaned = co_await state->observer->cleanup();
  if (!cleaned) co_return std::unexpected(system_error("Failed to cleanup observer: {}", cleaned.error()));
  guard.release();
  TZ_INFO(kBridgeTarget, "Observer Event Bridge stopped");
  co_return std::expected<void, AppError>{};
}

}  // namespace tarvo
