#include "views/subscription.hpp"

#include <chrono>

#include "log/logging.hpp"

namespace tarvo {

namespace {

constexpr const char* kSubscriptionTarget = "tarvo_rozu::gui";

// A stream that has nothing more to say stays idle until the application ends.
rt::Task<void> idle_for_good() {
  while (true) co_await rt::sleep_for(std::chrono::hours(24));
}

// The start-up list load: the registry's windows as one message.
Message list_message(WindowBus& bus) {
  std::vector<TabInstance> snapshot = bus.window_snapshot();
  return Message{msg::Bus{ev::WindowListRefreshed{std::move(snapshot), event_clock()}}};
}

}  // namespace

rt::Task<void> window_events(std::shared_ptr<WindowBus> bus, shell::Sender<Message> out) {
  if (!bus) {
    TZ_ERROR(kSubscriptionTarget, "\xE2\x9D\x8C WINDOW_BUS not initialized");
    co_await idle_for_good();
    co_return;
  }
  auto subscribed = bus->bus().subscribe();
  if (!subscribed) {
    const std::string message = subscribed.error().message();
    TZ_ERROR(kSubscriptionTarget, "\xE2\x9D\x8C Failed to subscribe to window events: {}", message);
    Message failed{msg::BusError{fmt::format("Subscription failed: {}", message)}};
    co_await out.send(std::move(failed));
    // The bar still starts with the windows known now.
    Message listed = list_message(*bus);
    co_await out.send(std::move(listed));
    co_await rt::sleep_for(std::chrono::seconds(5));
    co_await idle_for_good();
    co_return;
  }
  {
    BusReceiver<WindowEvent> receiver = std::move(*subscribed);
    // Subscribed first, then the snapshot, both through this one stream: a
    // window detected in between is in the snapshot or among the events, and
    // the snapshot always reaches the update before them.
    Message listed = list_message(*bus);
    bus.reset();  // the stream must not keep the bus alive on its own
    if (!co_await out.send(std::move(listed))) co_return;
    while (true) {
      auto got = co_await receiver.recv();
      if (const WindowEvent* event = got.event()) {
        TZ_DEBUG(kSubscriptionTarget, "Received window event: {}", to_diag(*event));
        // A named message: GCC 12 mishandles non-trivial temporaries inside a co_await.
        Message message{msg::Bus{*event}};
        const bool sent = co_await out.send(std::move(message));
        if (!sent) co_return;
      } else if (auto missed = got.lagged()) {
        TZ_WARN(kSubscriptionTarget, "Subscription lagged by {} events, continuing", *missed);
      } else {
        TZ_ERROR(kSubscriptionTarget, "Window event channel closed");
        break;
      }
    }
  }
  co_await rt::sleep_for(std::chrono::seconds(5));
  co_await idle_for_good();
}

std::vector<shell::Subscription<Message>> subscription(const TarvoRozu& state) {
  std::vector<shell::Subscription<Message>> subs;
  subs.push_back({kWindowEventsId,
                  [bus = state.bus](shell::Sender<Message> out) { return window_events(bus, std::move(out)); }, {}});
  if (state.settings_open) {
    subs.push_back({kWindowMovesId, {}, [](const shell::WindowEventInfo& e) -> Message {
                      if (e.kind == shell::WindowEventKind::Moved) return Message{msg::WindowMoved{e.x, e.y}};
                      return Message{msg::NoOp{}};
                    }});
  }
  return subs;
}

}  // namespace tarvo
