/*
 * Closes windows on the bus when their processes end. watch_process_exits registers a waiter
 * callback through watch_one for the windows known at the start and for those detected later, and
 * has the waiter forget a window once its closing is seen on the bus. The exit report is posted to
 * the reports executor, so it does not run inside the waiter's callback.
 */
#include "observers/exit_watch.hpp"

#include <asio/post.hpp>

#include "log/logging.hpp"

namespace tarvo {

namespace {

constexpr const char* kExitWatchTarget = "tarvo_rozu::observer::exit_watch";

void watch_one(const std::shared_ptr<WindowBus>& bus, ProcessWaiter& waiter, WindowId id,
               const asio::any_io_executor& reports) {
  // Held weakly, since a waiting callback may outlive the bus; an exit after that is ignored.
  std::weak_ptr<WindowBus> weak = bus;
  waiter.watch(id, [weak, id, reports] {
    asio::post(reports, [weak, id] {
      auto bus = weak.lock();
      if (!bus) return;
      TZ_DEBUG(kExitWatchTarget, "Game process ended: ID {}", id);
      if (auto r = bus->report_window_closed(id); !r) {
        TZ_ERROR(kExitWatchTarget, "Failed to report window closed: {}", r.error().message());
      }
    });
  });
}

void watch_all(const std::shared_ptr<WindowBus>& bus, ProcessWaiter& waiter, const asio::any_io_executor& reports) {
  for (const auto& t : bus->window_snapshot()) watch_one(bus, waiter, t.id, reports);
}

}  // namespace

rt::Task<void> watch_process_exits(std::shared_ptr<WindowBus> bus, std::shared_ptr<ProcessWaiter> waiter,
                                   asio::any_io_executor reports) {
  auto subscribed = bus->bus().subscribe();
  if (!subscribed) {
    TZ_ERROR(kExitWatchTarget, "Failed to watch game processes: {}", subscribed.error().message());
    co_return;
  }
  BusReceiver<WindowEvent> receiver = std::move(*subscribed);
  // Subscribed first, then the windows known now: none falls in between.
  watch_all(bus, *waiter, reports);
  std::weak_ptr<WindowBus> weak = bus;
  bus.reset();  // the watch must not keep the bus alive
  while (true) {
    auto got = co_await receiver.recv();
    if (const WindowEvent* event = got.event()) {
      if (auto* detected = std::get_if<ev::WindowDetected>(event)) {
        if (auto b = weak.lock()) watch_one(b, *waiter, detected->instance.id, reports);
      } else if (auto* closed = std::get_if<ev::WindowClosed>(event)) {
        waiter->forget(closed->window_id);
      }
    } else if (got.lagged()) {
      // The missed events may have included detections, so the whole snapshot is registered again;
      // a waiter must accept an id it already watches.
      if (auto b = weak.lock()) watch_all(b, *waiter, reports);
    } else {
      co_return;
    }
  }
}

}  // namespace tarvo
