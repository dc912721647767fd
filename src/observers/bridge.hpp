// The observer bridge: the observer's callback copies each event into a
// bounded queue; one actor task turns the events into window bus reports,
// one after another.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "events/registry.hpp"
#include "models/window_events.hpp"
#include "models/config_store.hpp"
#include "observers/observer.hpp"
#include "runtime/mpsc.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

inline constexpr std::size_t kBridgeQueueCapacity = 512;

// The bus event an observer event becomes, or nothing for the kinds that
// are not forwarded (with their DEBUG line).
std::optional<WindowEvent> convert_observer_event(const ObserverEvent& event);

class ObserverBridge {
 public:
  using ObserverFactory = std::function<std::unique_ptr<WindowObserver>()>;

  // Builds the observer and runs its first initialize.
  static rt::Task<std::expected<std::unique_ptr<ObserverBridge>, AppError>> create(rt::Runtime& runtime,
                                                                                  std::shared_ptr<WindowBus> bus,
                                                                                  ObserverFactory make_observer);

  rt::Task<std::expected<void, AppError>> start();
  rt::Task<std::expected<void, AppError>> stop();

  bool active() const { return active_->load(); }

  struct ObserverState {
    rt::AsyncMutex lock;
    std::unique_ptr<WindowObserver> observer;
    std::vector<ObserverCallback> pending;
  };

 private:
  ObserverBridge(rt::Runtime& runtime, std::shared_ptr<WindowBus> bus, std::unique_ptr<WindowObserver> observer);

  rt::Runtime& runtime_;
  std::shared_ptr<WindowBus> bus_;
  std::shared_ptr<ObserverState> state_;
  std::shared_ptr<std::atomic<bool>> active_ = std::make_shared<std::atomic<bool>>(false);
  rt::AsyncMutex sender_lock_;
  std::optional<rt::MpscSender<ObserverEvent>> sender_;
};

}  // namespace tarvo
