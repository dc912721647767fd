/*
 * Runs coroutines on an io_context whose run() is called by a set of worker threads. Each spawned
 * task gets a strand and a control block shared with its handle, and its completion handler uses
 * that block to decide whether an ending is logged. The work guard keeps idle workers inside run()
 * until shutdown() stops the context. Interval and sleep_for suspend a task on a timer without
 * holding a worker.
 */
#include "runtime/runtime.hpp"

#include <system_error>

#include <asio/error.hpp>
#include <asio/system_error.hpp>

#include "log/logging.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace tarvo::rt {

void set_current_thread_name(const std::string& name) {
#ifdef _WIN32
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up once by name, because a Windows without this export gives null; threads then stay
  // unnamed.
  static const auto fn = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (fn != nullptr) {
    std::wstring wide(name.begin(), name.end());
    fn(GetCurrentThread(), wide.c_str());
  }
#else
  // Linux allows 16 bytes with the terminating null and refuses a longer name outright, hence the
  // cut to 15.
  pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#endif
}

void TaskHandle::abort() {
  if (!control_) return;
  // Set before the signal is posted, so the completion handler already sees it when the
  // cancellation ends the task.
  control_->aborted.store(true);
  // The posted lambda owns a share of the block, so the handle may be dropped before it runs.
  auto control = control_;
  // Emitted on the task's strand, so it never runs beside the task installing
  // its cancellation handlers.
  asio::post(strand_, [control] { control->signal.emit(asio::cancellation_type::terminal); });
}

namespace {

bool is_cancellation(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const asio::system_error& error) {
    return error.code() == asio::error::operation_aborted;
  } catch (...) {
    return false;
  }
}

std::string failure_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

Runtime::Runtime(const Options& options)
    : context_(options.workers), work_(asio::make_work_guard(context_)),
      blocking_(static_cast<std::size_t>(options.blocking_threads)) {}

std::expected<std::unique_ptr<Runtime>, std::string> Runtime::create(Options options) {
  std::unique_ptr<Runtime> rt(new Runtime(options));
  try {
    for (int i = 0; i < options.workers; ++i) {
      // The raw pointer stays good because the Runtime lives on the heap and shutdown() joins the
      // workers before its members go.
      rt->workers_.emplace_back([ctx = &rt->context_, name = options.thread_name] {
        set_current_thread_name(name);
        ctx->run();
      });
    }
  } catch (const std::system_error& e) {
    // Joins the workers that did start: if the second of two fails, the first is already inside
    // run().
    rt->shutdown();
    return std::unexpected(std::string(e.what()));
  }
  return rt;
}

Runtime::~Runtime() { shutdown(); }

TaskHandle Runtime::spawn(Task<void> task) {
  auto control = std::make_shared<detail::TaskControl>();
  asio::any_io_executor strand = asio::make_strand(context_);
  // The completion handler keeps the control block alive while the task runs.
  asio::co_spawn(strand, std::move(task),
                 asio::bind_cancellation_slot(control->signal.slot(), [control](const std::exception_ptr& e) {
                   if (!e) return;
                   // Both tests are needed: a cancelled operation without abort() is still logged,
                   // and so is a different error after abort().
                   if (control->aborted.load() && is_cancellation(e)) return;
                   TZ_ERROR("tarvo_rozu::runtime", "Task ended with an error", log::kv("error", failure_text(e)));
                 }));
  return TaskHandle(control, strand);
}

// Must not be called from a worker, since a thread cannot join itself. Later calls return at once.
void Runtime::shutdown() {
  if (stopped_) return;
  stopped_ = true;
  work_.reset();
  context_.stop();
  for (auto& t : workers_) {
    if (t.joinable()) t.join();
  }
  blocking_.stop();
  blocking_.join();
}

Interval::Interval(asio::any_io_executor exec, std::chrono::steady_clock::duration period)
    : timer_(std::move(exec)), period_(period) {}

Task<void> Interval::tick() {
  const auto now = std::chrono::steady_clock::now();
  if (first_) {
    first_ = false;
    next_ = now + period_;
    co_return;  // the first tick completes at once
  }
  timer_.expires_at(next_);
  co_await timer_.async_wait(asio::use_awaitable);
  // Counted from the schedule, not from now: with a 10 ms period started at 0, a caller returning
  // at 35 gets the ticks for 10, 20 and 30 at once, then waits for 40.
  next_ += period_;
}

Task<void> sleep_for(std::chrono::steady_clock::duration d) {
  asio::steady_timer timer(co_await asio::this_coro::executor, d);
  co_await timer.async_wait(asio::use_awaitable);
}

}  // namespace tarvo::rt
