// A bounded queue with many senders and one receiver that knows when either
// side is gone: sends are refused ("channel closed") once the receiver has
// been dropped, and the receiver ends after the last sender is dropped and
// the queued values are read. Also an asynchronous mutex whose waiters are
// tasks, never threads.
#pragma once

#include <cstddef>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <utility>

#include <asio/awaitable.hpp>
#include <asio/io_context.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "log/locks.hpp"
#include "runtime/channel.hpp"
#include "runtime/runtime.hpp"

namespace tarvo::rt {

namespace detail {
using Wake = asio::experimental::concurrent_channel<void(asio::error_code, int)>;

// One waiting task: a channel with room for one wake-up token.
inline asio::awaitable<void> wait_for_token(const std::shared_ptr<Wake>& wake) {
  auto [ec, token] = co_await wake->async_receive(asio::experimental::as_tuple(asio::use_awaitable));
  (void)ec;
  (void)token;
}

// Wakes the waiting task, if any. Nothing once the context is stopped: while
// it is torn down its channels' operations are already gone. Every task of
// this program runs on an io_context (the runtime's, or one that drives an
// operation on the main thread).
inline void give_token(const std::shared_ptr<Wake>& wake) {
  if (!wake) return;
  auto& context = static_cast<asio::io_context&>(asio::query(wake->get_executor(), asio::execution::context));
  if (context.stopped()) return;
  wake->try_send(asio::error_code{}, 0);
}

template <class T>
struct MpscState {
  explicit MpscState(std::size_t cap) : capacity(cap) {}
  std::deque<T> queue;
  std::size_t capacity;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::shared_ptr<Wake> receiver_wake;  // made by the receiver when it first waits
  std::shared_ptr<Wake> sender_wake;    // made by a sender that waits for room
};

// The state is shared by the senders and the receiver, always behind its lock.
template <class T>
using SharedMpsc = std::shared_ptr<Guarded<MpscState<T>>>;
}  // namespace detail

template <class T>
class MpscSender {
 public:
  MpscSender() = default;
  explicit MpscSender(detail::SharedMpsc<T> state) : state_(std::move(state)) { add(); }
  MpscSender(const MpscSender& other) : state_(other.state_) { add(); }
  MpscSender(MpscSender&& other) noexcept : state_(std::move(other.state_)) {}
  MpscSender& operator=(MpscSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~MpscSender() { drop(); }

  explicit operator bool() const { return state_ != nullptr; }

  // Never waits.
  std::expected<void, TrySendError> try_send(T value) {
    std::shared_ptr<detail::Wake> wake;
    {
      auto state = state_->lock();
      if (!state->receiver_alive) return std::unexpected(TrySendError::Closed);
      if (state->queue.size() >= state->capacity) return std::unexpected(TrySendError::Full);
      state->queue.push_back(std::move(value));
      wake = state->receiver_wake;
    }
    detail::give_token(wake);
    return {};
  }

  // Waits while the queue is full; false when the receiver is gone.
  asio::awaitable<bool> send(T value) {
    const auto exec = co_await asio::this_coro::executor;
    while (true) {
      std::shared_ptr<detail::Wake> wake;
      std::shared_ptr<detail::Wake> room;
      {
        auto state = state_->lock();
        if (!state->receiver_alive) co_return false;
        if (state->queue.size() < state->capacity) {
          state->queue.push_back(std::move(value));
          wake = state->receiver_wake;
        } else {
          if (!state->sender_wake)
            state->sender_wake = std::make_shared<detail::Wake>(exec, 1);
          room = state->sender_wake;
        }
      }
      if (!room) {
        detail::give_token(wake);
        co_return true;
      }
      co_await detail::wait_for_token(room);
    }
  }

 private:
  void add() {
    if (!state_) return;
    auto state = state_->lock();
    ++state->senders;
  }
  void drop() {
    if (!state_) return;
    std::shared_ptr<detail::Wake> wake;
    {
      auto state = state_->lock();
      if (--state->senders == 0) wake = state->receiver_wake;
    }
    detail::give_token(wake);
    state_.reset();
  }
  detail::SharedMpsc<T> state_;
};

template <class T>
class MpscReceiver {
 public:
  explicit MpscReceiver(detail::SharedMpsc<T> state) : state_(std::move(state)) {}
  MpscReceiver(MpscReceiver&&) noexcept = default;
  MpscReceiver& operator=(MpscReceiver&&) noexcept = default;
  MpscReceiver(const MpscReceiver&) = delete;
  MpscReceiver& operator=(const MpscReceiver&) = delete;
  ~MpscReceiver() {
    if (!state_) return;
    std::shared_ptr<detail::Wake> room;
    {
      auto state = state_->lock();
      state->receiver_alive = false;
      state->queue.clear();
      room = state->sender_wake;
    }
    detail::give_token(room);
  }

  // The next value; nothing once every sender is gone and the queue is empty.
  asio::awaitable<std::optional<T>> recv() {
    const auto exec = co_await asio::this_coro::executor;
    while (true) {
      std::shared_ptr<detail::Wake> wake;
      std::shared_ptr<detail::Wake> room;
      {
        auto state = state_->lock();
        if (!state->queue.empty()) {
          std::optional<T> out(std::move(state->queue.front()));
          state->queue.pop_front();
          room = state->sender_wake;
          detail::give_token(room);
          co_return out;
        }
        if (state->senders == 0) co_return std::nullopt;
        if (!state->receiver_wake)
          state->receiver_wake = std::make_shared<detail::Wake>(exec, 1);
        wake = state->receiver_wake;
      }
      co_await detail::wait_for_token(wake);
    }
  }

  std::optional<T> try_recv() {
    auto state = state_->lock();
    if (state->queue.empty()) return std::nullopt;
    std::optional<T> out(std::move(state->queue.front()));
    state->queue.pop_front();
    return out;
  }

  std::size_t size() const {
    auto state = state_->lock();
    return state->queue.size();
  }

 private:
  detail::SharedMpsc<T> state_;
};

template <class T>
std::pair<MpscSender<T>, MpscReceiver<T>> make_mpsc(std::size_t capacity) {
  auto state = std::make_shared<Guarded<detail::MpscState<T>>>(capacity);
  return {MpscSender<T>(state), MpscReceiver<T>(state)};
}

// Exclusive lock for tasks: a waiting task suspends instead of blocking its
// worker thread, so the lock may be held across suspension points.
class AsyncMutex {
 public:
  class Guard {
   public:
    explicit Guard(AsyncMutex* owner) : owner_(owner) {}
    Guard(Guard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}
    Guard& operator=(Guard&&) = delete;
    ~Guard() { release(); }
    void release() {
      if (owner_) std::exchange(owner_, nullptr)->unlock();
    }

   private:
    AsyncMutex* owner_;
  };

  asio::awaitable<Guard> lock() {
    const auto exec = co_await asio::this_coro::executor;
    std::shared_ptr<detail::Wake> wake;
    {
      auto state = state_.lock();
      if (!state->locked) {
        state->locked = true;
        co_return Guard(this);
      }
      wake = std::make_shared<detail::Wake>(exec, 1);
      state->waiters.push_back(wake);
    }
    // Ownership is handed over by unlock() before the token is sent.
    co_await detail::wait_for_token(wake);
    co_return Guard(this);
  }

 private:
  void unlock() {
    std::shared_ptr<detail::Wake> next;
    {
      auto state = state_.lock();
      if (state->waiters.empty()) {
        state->locked = false;
        return;
      }
      next = std::move(state->waiters.front());
      state->waiters.pop_front();
    }
    detail::give_token(next);
  }

  struct State {
    bool locked = false;
    std::deque<std::shared_ptr<detail::Wake>> waiters;
  };
  Guarded<State> state_;
};

}  // namespace tarvo::rt
