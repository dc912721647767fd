// The asynchronous task runtime: an Asio io_context served by named worker
// threads, a separate pool for blocking work, task handles, fixed-schedule
// intervals, and driving one operation to completion on the calling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <asio/awaitable.hpp>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

namespace tarvo::rt {

template <class T = void>
using Task = asio::awaitable<T>;

// Names the calling thread (visible to debuggers and in crash dumps).
void set_current_thread_name(const std::string& name);

namespace detail {
// What a task and its handle share: the cancellation signal, emitted only on
// the task's own strand, and whether an abort was asked for.
struct TaskControl {
  asio::cancellation_signal signal;
  std::atomic<bool> aborted{false};
};

// The completion of a task that fulfils a promise, run by the executor the
// task ran on. (asio::use_future hands its completion to the system executor,
// whose first use starts Asio's system context: two idle threads per core
// for the rest of the process.)
template <class T>
auto fulfil(std::shared_ptr<std::promise<T>> promise) {
  if constexpr (std::is_void_v<T>) {
    return [promise = std::move(promise)](std::exception_ptr e) {
      if (e) {
        promise->set_exception(std::move(e));
      } else {
        promise->set_value();
      }
    };
  } else {
    return [promise = std::move(promise)](std::exception_ptr e, T value) {
      if (e) {
        promise->set_exception(std::move(e));
      } else {
        promise->set_value(std::move(value));
      }
    };
  }
}
}  // namespace detail

// A handle to a spawned task. Dropping it leaves the task running; abort()
// asks it to stop at its next suspension point.
class TaskHandle {
 public:
  TaskHandle() = default;
  explicit TaskHandle(std::shared_ptr<detail::TaskControl> control, asio::any_io_executor strand)
      : control_(std::move(control)), strand_(std::move(strand)) {}
  void abort();

 private:
  std::shared_ptr<detail::TaskControl> control_;
  asio::any_io_executor strand_;
};

class Runtime {
 public:
  struct Options {
    int workers = 2;
    std::string thread_name = "tarvo-tabs-rt";
    int blocking_threads = 2;
  };

  // Fails with the system's message when a thread cannot be started.
  static std::expected<std::unique_ptr<Runtime>, std::string> create(Options options);
  static std::expected<std::unique_ptr<Runtime>, std::string> create() { return create(Options{}); }

  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  asio::io_context& context() { return context_; }
  asio::any_io_executor executor() { return context_.get_executor(); }

  // Runs the task on the workers, on a strand of its own. A task that ends
  // with an exception is logged (ERROR, tarvo_rozu::runtime), unless it is
  // the cancellation that abort() caused.
  TaskHandle spawn(Task<void> task);

  // Drives one operation to completion on the calling thread, which blocks
  // while the workers run it. Exceptions of the task are rethrown here.
  template <class T>
  T block_on(Task<T> task) {
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    asio::co_spawn(context_, std::move(task), detail::fulfil(std::move(promise)));
    return future.get();
  }

  // Drives one operation to completion on the calling thread itself (a
  // private io_context run here): its steps run on this thread, so work that
  // belongs to the thread (window-event hooks) is done on it. Tasks it spawns
  // on the runtime run on the workers.
  template <class T>
  T drive(Task<T> task) {
    asio::io_context here(1);
    auto promise = std::make_shared<std::promise<T>>();
    std::future<T> future = promise->get_future();
    asio::co_spawn(here, std::move(task), detail::fulfil(std::move(promise)));
    here.run();
    return future.get();
  }

  // Runs a blocking function on the blocking pool and resumes the awaiting
  // task with its result; an exception from it is rethrown in the task.
  // Not a coroutine itself: GCC 12 mishandles a closure taken by value as a
  // coroutine parameter, so the closure goes to the heap and only a pointer
  // travels into the coroutine.
  template <class F>
  Task<std::invoke_result_t<F>> spawn_blocking(F f) {
    using R = std::invoke_result_t<F>;
    auto work = std::make_shared<F>(std::move(f));
    return asio::co_spawn(blocking_.get_executor(), run_closure<R, F>(std::move(work)), asio::use_awaitable);
  }

  // Stops every task and joins the threads. Called by the destructor.
  void shutdown();

  std::size_t worker_count() const { return workers_.size(); }

 private:
  explicit Runtime(const Options& options);

  template <class R, class F>
  static Task<R> run_closure(std::shared_ptr<F> fn) {
    if constexpr (std::is_void_v<R>) {
      (*fn)();
      co_return;
    } else {
      co_return (*fn)();
    }
  }

  asio::io_context context_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  asio::thread_pool blocking_;
  std::vector<std::thread> workers_;
  bool stopped_ = false;
};

// Ticks on a fixed schedule: start + n × period. After an overrun the missed
// ticks come at once, one after another, until the schedule is caught up.
class Interval {
 public:
  Interval(asio::any_io_executor exec, std::chrono::steady_clock::duration period);
  Task<void> tick();

 private:
  asio::steady_timer timer_;
  std::chrono::steady_clock::duration period_;
  std::chrono::steady_clock::time_point next_;
  bool first_ = true;
};

// Sleeps the current task.
Task<void> sleep_for(std::chrono::steady_clock::duration d);

}  // namespace tarvo::rt
