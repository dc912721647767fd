// Process waits on one thread of our own: it sleeps in WaitForMultipleObjects
// on every watched game process (each held open, so its id is not reused
// meanwhile) and on a wake-up event that tells it the set changed. One thread
// serves them all; the system thread pool that RegisterWaitForSingleObject
// uses would add two (a wait thread and a worker for the callbacks).
#include <windows.h>

#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "logging.hpp"
#include "observers/exit_watch.hpp"
#include "runtime/runtime.hpp"
#include "system/win32/handle.hpp"

namespace tarvo {

namespace {

// The wake-up event takes one of the slots.
constexpr std::size_t kMaxWatched = MAXIMUM_WAIT_OBJECTS - 1;

struct Watch {
  win32::UniqueHandle process;
  std::function<void()> on_exit;
};

class Win32ProcessWaiter final : public ProcessWaiter {
 public:
  Win32ProcessWaiter() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

  ~Win32ProcessWaiter() override {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      watches_.clear();
    }
    SetEvent(wake_.get());
    if (thread_.joinable()) thread_.join();
  }

  bool watch(WindowId pid, std::function<void()> on_exit) override {
    {
      std::lock_guard lock(mutex_);
      if (watches_.contains(pid)) return true;
    }
    auto w = std::make_shared<Watch>();
    w->process = win32::UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!w->process || !wake_) return false;
    w->on_exit = std::move(on_exit);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return false;
      if (watches_.contains(pid)) return true;  // watched meanwhile by another caller
      if (watches_.size() >= kMaxWatched) return false;
      if (!thread_.joinable()) {
        try {
          thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
          return false;
        }
      }
      watches_.emplace(pid, std::move(w));
    }
    SetEvent(wake_.get());
    return true;
  }

  // After it returns, the process's `on_exit` is not called any more.
  void forget(WindowId pid) override {
    std::shared_ptr<Watch> w;
    {
      std::lock_guard lock(mutex_);
      auto it = watches_.find(pid);
      if (it == watches_.end()) return;
      w = std::move(it->second);
      watches_.erase(it);
    }
    SetEvent(wake_.get());
    // The handle closes once the thread has stopped waiting on it too.
  }

 private:
  void run() {
    rt::set_current_thread_name("tarvo-exitwatch");
    // The watches waited on, kept alive (handles open) for the whole wait.
    std::vector<std::pair<WindowId, std::shared_ptr<Watch>>> waiting;
    std::vector<HANDLE> handles;
    while (true) {
      waiting.clear();
      handles.assign(1, wake_.get());
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        for (const auto& [pid, w] : watches_) {
          waiting.emplace_back(pid, w);
          handles.push_back(w->process.get());
        }
      }
      const DWORD r = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, INFINITE);
      if (r == WAIT_OBJECT_0) continue;
      if (r > WAIT_OBJECT_0 && r < WAIT_OBJECT_0 + handles.size()) {
        const auto& [pid, ended] = waiting[r - WAIT_OBJECT_0 - 1];
        // Called under the lock, so a forget that returned first has
        // silenced it; the callback only posts its report.
        std::lock_guard lock(mutex_);
        auto it = watches_.find(pid);
        if (it != watches_.end() && it->second == ended) {
          watches_.erase(it);
          if (ended->on_exit) ended->on_exit();
        }
        continue;
      }
      // Not expected (every handle stays open while it is waited on): try
      // again once the set changes rather than spin.
      TZ_ERROR("tarvo_rozu::observer::exit_watch", "Waiting for game processes failed: {}", GetLastError());
      WaitForSingleObject(wake_.get(), INFINITE);
    }
  }

  win32::UniqueHandle wake_;
  std::mutex mutex_;
  std::map<WindowId, std::shared_ptr<Watch>> watches_;
  bool stopping_ = false;
  std::thread thread_;  // started by the first watch
};

}  // namespace

std::shared_ptr<ProcessWaiter> make_win32_process_waiter() { return std::make_shared<Win32ProcessWaiter>(); }

}  // namespace tarvo
