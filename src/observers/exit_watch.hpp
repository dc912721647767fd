// Watches the process of every known game window and reports the window
// closed as soon as its process ends, also when no destroy event comes (a
// killed client, a missed hook report).
#pragma once

#include <functional>
#include <memory>

#include "events/registry.hpp"
#include "runtime/runtime.hpp"

namespace tarvo {

class ProcessWaiter {
 public:
  virtual ~ProcessWaiter() = default;
  // Calls `on_exit` once, from any thread, when process `pid` ends. False when
  // the process cannot be watched (it may be gone already).
  virtual bool watch(WindowId pid, std::function<void()> on_exit) = 0;
  virtual void forget(WindowId pid) = 0;
};

// The watch task: subscribes to the bus, then watches the registry's windows
// and every window detected later. Ends when the bus closes.
rt::Task<void> watch_process_exits(std::shared_ptr<WindowBus> bus, std::shared_ptr<ProcessWaiter> waiter,
                                   asio::any_io_executor reports);

#ifdef _WIN32
namespace win32 {
class MessageThread;
}
// Waits on `thread`'s loop (the hook thread); without one, on a thread of its
// own ("tarvo-exitwatch").
std::shared_ptr<ProcessWaiter> make_win32_process_waiter(std::shared_ptr<win32::MessageThread> thread = nullptr);
#endif

}  // namespace tarvo
