// Process waits on the hook thread: its message loop also waits on every
// watched game process (each held open, so its id is not reused meanwhile).
// The thread that pumps the hook reports serves the exit watch as well; the
// system thread pool that RegisterWaitForSingleObject uses would add two (a
// wait thread and a worker for the callbacks), a thread of our own one.
#include <windows.h>

#include <map>
#include <memory>

#include "log/locks.hpp"
#include "log/logging.hpp"
#include "observers/exit_watch.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/message_thread.hpp"

namespace tarvo {

namespace {

struct Watch {
  win32::UniqueHandle process;
  std::function<void()> on_exit;
};

// The watches live in a map under a mutex (any thread watches and forgets);
// the waits themselves are set and cleared on the message thread, each
// holding its watch (and so its open handle) until it ends.
class Win32ProcessWaiter final : public ProcessWaiter, public std::enable_shared_from_this<Win32ProcessWaiter> {
 public:
  explicit Win32ProcessWaiter(std::shared_ptr<win32::MessageThread> thread) : thread_(std::move(thread)) {}

  ~Win32ProcessWaiter() override {
    std::map<WindowId, std::shared_ptr<Watch>> ended;
    {
      auto watches = watches_.lock();
      ended.swap(*watches);
    }
    for (auto& [pid, w] : ended) unwait(std::move(w));
  }

  bool watch(WindowId pid, std::function<void()> on_exit) override {
    if (!thread_) return false;
    {
      auto watches = watches_.lock();
      if (watches->contains(pid)) return true;
    }
    auto w = std::make_shared<Watch>();
    w->process = win32::UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!w->process) return false;
    w->on_exit = std::move(on_exit);
    {
      auto watches = watches_.lock();
      if (watches->contains(pid)) return true;  // watched meanwhile by another caller
      if (watches->size() >= win32::MessageThread::kMaxWaits) return false;
      watches->emplace(pid, w);
    }
    std::weak_ptr<Win32ProcessWaiter> self = weak_from_this();
    const bool posted = thread_->post([thread = thread_.get(), self, pid, w] {
      const bool waiting = thread->wait_for(w->process.get(), [self, pid, w] {
        if (auto waiter = self.lock()) waiter->ended(pid, w);
      });
      if (!waiting) {
        TZ_ERROR("tarvo_rozu::observer::exit_watch", "Waiting for game processes failed: {}", "too many processes");
      }
    });
    if (!posted) {
      auto watches = watches_.lock();
      watches->erase(pid);
      return false;
    }
    return true;
  }

  // After it returns, the process's `on_exit` is not called any more.
  void forget(WindowId pid) override {
    std::shared_ptr<Watch> w;
    {
      auto watches = watches_.lock();
      auto it = watches->find(pid);
      if (it == watches->end()) return;
      w = std::move(it->second);
      watches->erase(it);
    }
    unwait(std::move(w));
  }

 private:
  // On the message thread: the process of `w` ended. Called under the lock,
  // so a forget that returned first has silenced it; the callback only posts
  // its report.
  void ended(WindowId pid, const std::shared_ptr<Watch>& w) {
    auto watches = watches_.lock();
    auto it = watches->find(pid);
    if (it != watches->end() && it->second == w) {
      watches->erase(it);
      if (w->on_exit) w->on_exit();
    }
  }

  // The thread stops waiting on the handle, which closes with the last
  // holder of the watch.
  void unwait(std::shared_ptr<Watch> w) {
    if (!thread_) return;
    thread_->post([thread = thread_.get(), w] { thread->stop_waiting(w->process.get()); });
  }

  std::shared_ptr<win32::MessageThread> thread_;
  Guarded<std::map<WindowId, std::shared_ptr<Watch>>> watches_;
};

}  // namespace

std::shared_ptr<ProcessWaiter> make_win32_process_waiter(std::shared_ptr<win32::MessageThread> thread) {
  if (!thread) {
    if (auto own = win32::MessageThread::start("tarvo-exitwatch")) thread = std::move(*own);
  }
  return std::make_shared<Win32ProcessWaiter>(std::move(thread));
}

}  // namespace tarvo
