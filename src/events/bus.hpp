// A named, in-process, many-to-many broadcast bus. Every receiver that exists
// when an event is published gets its own copy; a receiver that falls more
// than the ring's size behind loses the oldest events and is told how many.
// Publishing never waits for subscribers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "log/locks.hpp"
#include "log/logging.hpp"
#include "models/window_events.hpp"

namespace tarvo {

enum class EventBusErrorKind : std::uint8_t {
  ChannelSend = 0,
  ChannelReceive = 1,
  Disconnected = 2,
  SubscriberLimitExceeded = 3,
  Serialization = 4,
};

struct EventBusError {
  EventBusErrorKind kind;
  std::string detail;

  std::string message() const;
};

// What a receive yields: an event, the number of events missed, or the end.
template <class T>
struct Received {
  struct Lagged {
    std::uint64_t missed;
  };
  struct Closed {};
  std::variant<T, Lagged, Closed> value;

  bool is_event() const { return value.index() == 0; }
  const T* event() const { return std::get_if<T>(&value); }
  std::optional<std::uint64_t> lagged() const {
    if (auto* l = std::get_if<Lagged>(&value)) return l->missed;
    return std::nullopt;
  }
  bool closed() const { return value.index() == 2; }
};

namespace detail {

using WakeChannel = asio::experimental::concurrent_channel<void(asio::error_code, int)>;

// The ring grows as events arrive, up to its capacity, and then overwrites
// its oldest slot: a bus that carries a few events holds only those. Shared
// by the bus and its receivers, always behind its lock (SharedRing).
template <class T>
struct BusRing {
  explicit BusRing(std::size_t capacity) : cap(capacity) {}

  std::size_t cap;
  std::vector<T> slots;  // event `seq` lives in slots[seq % cap]
  std::uint64_t head = 0;  // sequence number of the next event
  std::size_t receivers = 0;
  bool closed = false;
  // Wake-up channels of the receivers waiting right now.
  std::vector<std::shared_ptr<WakeChannel>> waiting;

  std::size_t capacity() const { return cap; }

  void put(T event) {
    if (slots.size() < cap) {
      if (slots.size() == slots.capacity()) slots.reserve(std::min(cap, std::max<std::size_t>(8, 2 * slots.size())));
      slots.push_back(std::move(event));
    } else {
      slots[head % cap] = std::move(event);
    }
    ++head;
  }

};

template <class T>
using SharedRing = std::shared_ptr<Guarded<BusRing<T>>>;

// Wakes the receivers of `list` (taken out of the ring under its lock).
inline void wake(std::vector<std::shared_ptr<WakeChannel>>& list) {
  for (auto& w : list) w->try_send(asio::error_code{}, 0);
  list.clear();
}

}  // namespace detail

// One subscriber's receiving side. It starts at the end of the ring: it sees
// the events published after it was created.
template <class T>
class BusReceiver {
 public:
  BusReceiver(detail::SharedRing<T> ring, std::uint64_t next) : ring_(std::move(ring)), next_(next) {}
  BusReceiver(const BusReceiver&) = delete;
  BusReceiver& operator=(const BusReceiver&) = delete;
  BusReceiver(BusReceiver&& other) noexcept
      : ring_(std::move(other.ring_)), next_(other.next_), wake_(std::move(other.wake_)) {}
  ~BusReceiver() {
    if (!ring_) return;
    auto ring = ring_->lock();
    --ring->receivers;
    std::erase(ring->waiting, wake_);
  }

  // Takes the next event without waiting; nothing when none is there yet.
  std::optional<Received<T>> try_recv() {
    auto ring = ring_->lock();
    return take_locked(*ring);
  }

  // Waits for the next event (on the calling task's executor).
  asio::awaitable<Received<T>> recv() {
    while (true) {
      {
        auto ring = ring_->lock();
        if (auto r = take_locked(*ring)) co_return std::move(*r);
        if (!wake_) wake_ = std::make_shared<detail::WakeChannel>(co_await asio::this_coro::executor, 1);
        ring->waiting.push_back(wake_);
      }
      auto [ec, token] = co_await wake_->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
      (void)ec;
      (void)token;
    }
  }

 private:
  std::optional<Received<T>> take_locked(const detail::BusRing<T>& r) {
    const std::uint64_t cap = r.capacity();
    if (r.head > cap && next_ < r.head - cap) {
      const std::uint64_t missed = r.head - cap - next_;
      next_ = r.head - cap;
      return Received<T>{typename Received<T>::Lagged{missed}};
    }
    if (next_ < r.head) {
      const T& event = r.slots[next_ % cap];
      ++next_;
      return Received<T>{event};
    }
    if (r.closed) return Received<T>{typename Received<T>::Closed{}};
    return std::nullopt;
  }

  detail::SharedRing<T> ring_;
  std::uint64_t next_;
  std::shared_ptr<detail::WakeChannel> wake_;
};

template <class T>
class EventBus {
 public:
  EventBus(std::string name, std::size_t capacity, std::size_t max_subscribers)
      : name_(std::move(name)),
        ring_(std::make_shared<Guarded<detail::BusRing<T>>>(capacity)),
        max_subscribers_(max_subscribers) {}

  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // Closing the sending side: receivers report closed once they read what is left.
  ~EventBus() {
    std::vector<std::shared_ptr<detail::WakeChannel>> waiting;
    {
      auto ring = ring_->lock();
      ring->closed = true;
      waiting.swap(ring->waiting);
    }
    detail::wake(waiting);
  }

  const std::string& name() const { return name_; }
  std::size_t max_subscribers() const { return max_subscribers_; }

  std::size_t subscriber_count() const {
    auto ring = ring_->lock();
    return ring->receivers;
  }

  std::expected<void, EventBusError> publish(T event) {
    TZ_TRACE("tarvo_rozu::events", "Publishing event to bus '{}': {}", name_, to_diag(event));
    if (subscriber_count() == 0) {
      TZ_TRACE("tarvo_rozu::events", "Dropping event on bus '{}' (no subscribers yet): {}", name_, to_diag(event));
      return {};
    }
    std::vector<std::shared_ptr<detail::WakeChannel>> waiting;
    bool sent = false;
    {
      auto ring = ring_->lock();
      // The last receiver may have gone away after the count was read.
      if (ring->receivers > 0) {
        ring->put(std::move(event));
        waiting.swap(ring->waiting);
        sent = true;
      }
    }
    if (!sent) {
      TZ_ERROR("tarvo_rozu::events", "Failed to publish event to bus '{}': {}", name_, "channel closed");
      return std::unexpected(EventBusError{EventBusErrorKind::ChannelSend, "channel closed"});
    }
    detail::wake(waiting);
    TZ_TRACE("tarvo_rozu::events", "Event published successfully to bus '{}'", name_);
    return {};
  }

  std::expected<BusReceiver<T>, EventBusError> subscribe() {
    const std::size_t count = subscriber_count();
    if (count >= max_subscribers_) {
      TZ_WARN("tarvo_rozu::events", "Subscriber limit exceeded for bus '{}': {}/{}", name_, count, max_subscribers_);
      return std::unexpected(EventBusError{EventBusErrorKind::SubscriberLimitExceeded, {}});
    }
    std::size_t total = 0;
    std::uint64_t start = 0;
    {
      auto ring = ring_->lock();
      ++ring->receivers;
      total = ring->receivers;
      start = ring->head;
    }
    TZ_DEBUG("tarvo_rozu::events", "New subscriber added to bus '{}'. Total subscribers: {}", name_, total);
    return BusReceiver<T>(ring_, start);
  }

 private:
  std::string name_;
  detail::SharedRing<T> ring_;
  std::size_t max_subscribers_;
};

}  // namespace tarvo
