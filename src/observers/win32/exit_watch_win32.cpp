// Process waits on the system thread pool: one registered wait per watched
// game process, on a handle that keeps its id from being reused meanwhile.
#include <windows.h>

#include <mutex>
#include <unordered_map>

#include "observers/exit_watch.hpp"
#include "system/win32/handle.hpp"

namespace tarvo {

namespace {

struct Watch {
  win32::UniqueHandle process;
  HANDLE wait = nullptr;
  std::function<void()> on_exit;
};

void CALLBACK on_process_end(void* context, BOOLEAN /*timed_out*/) {
  auto* watch = static_cast<Watch*>(context);
  if (watch->on_exit) watch->on_exit();
}

class Win32ProcessWaiter final : public ProcessWaiter {
 public:
  ~Win32ProcessWaiter() override {
    std::unordered_map<WindowId, std::unique_ptr<Watch>> all;
    {
      std::lock_guard lock(mutex_);
      all.swap(watches_);
    }
    for (auto& [id, w] : all) UnregisterWaitEx(w->wait, INVALID_HANDLE_VALUE);
  }

  bool watch(WindowId pid, std::function<void()> on_exit) override {
    {
      std::lock_guard lock(mutex_);
      if (watches_.contains(pid)) return true;
    }
    auto w = std::make_unique<Watch>();
    w->process = win32::UniqueHandle(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!w->process) return false;
    w->on_exit = std::move(on_exit);
    if (!RegisterWaitForSingleObject(&w->wait, w->process.get(), on_process_end, w.get(), INFINITE,
                                     WT_EXECUTEONLYONCE)) {
      return false;
    }
    std::unique_ptr<Watch> lost;
    {
      std::lock_guard lock(mutex_);
      auto [it, inserted] = watches_.try_emplace(pid, std::move(w));
      if (!inserted) lost = std::move(w);  // watched meanwhile by another caller
    }
    if (lost) UnregisterWaitEx(lost->wait, INVALID_HANDLE_VALUE);
    return true;
  }

  void forget(WindowId pid) override {
    std::unique_ptr<Watch> w;
    {
      std::lock_guard lock(mutex_);
      auto it = watches_.find(pid);
      if (it == watches_.end()) return;
      w = std::move(it->second);
      watches_.erase(it);
    }
    UnregisterWaitEx(w->wait, INVALID_HANDLE_VALUE);  // waits for a running callback
  }

 private:
  std::mutex mutex_;
  std::unordered_map<WindowId, std::unique_ptr<Watch>> watches_;
};

}  // namespace

std::shared_ptr<ProcessWaiter> make_win32_process_waiter() { return std::make_shared<Win32ProcessWaiter>(); }

}  // namespace tarvo
