// Queues between tasks and threads: bounded, with a non-waiting send that
// tells a full queue from a closed one, or unbounded.
#pragma once

#include <cstddef>
#include <expected>
#include <limits>
#include <optional>
#include <utility>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/use_awaitable.hpp>

namespace tarvo::rt {

enum class TrySendError { Full, Closed };

inline const char* try_send_error_text(TrySendError e) {
  return e == TrySendError::Full ? "no available capacity" : "channel closed";
}

template <class T>
class Channel {
 public:
  static constexpr std::size_t kUnbounded = std::numeric_limits<std::size_t>::max();

  Channel(asio::any_io_executor exec, std::size_t capacity) : channel_(std::move(exec), capacity) {}

  // Never waits.
  std::expected<void, TrySendError> try_send(T value) {
    if (!channel_.is_open()) return std::unexpected(TrySendError::Closed);
    if (channel_.try_send(asio::error_code{}, std::move(value))) return {};
    return std::unexpected(channel_.is_open() ? TrySendError::Full : TrySendError::Closed);
  }

  // Waits while the queue is full; false when the channel is closed.
  asio::awaitable<bool> send(T value) {
    auto [ec] = co_await channel_.async_send(asio::error_code{}, std::move(value),
                                             asio::experimental::as_tuple(asio::use_awaitable));
    co_return !ec;
  }

  // The next value, or nothing once the channel is closed and drained.
  asio::awaitable<std::optional<T>> recv() {
    auto [ec, value] = co_await channel_.async_receive(asio::experimental::as_tuple(asio::use_awaitable));
    if (ec) co_return std::nullopt;
    co_return std::optional<T>(std::move(value));
  }

  // Takes a value that is already there, without waiting.
  std::optional<T> try_recv() {
    std::optional<T> out;
    channel_.try_receive([&](asio::error_code ec, T value) {
      if (!ec) out = std::move(value);
    });
    return out;
  }

  void close() { channel_.close(); }
  bool is_open() const { return channel_.is_open(); }

 private:
  asio::experimental::concurrent_channel<void(asio::error_code, T)> channel_;
};

}  // namespace tarvo::rt
