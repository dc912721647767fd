// A thread of its own that pumps messages. Whatever is installed on it (the
// window-event hooks) reports through its loop, so a burst of reports never
// holds the user interface's thread; closures reach it as messages posted to
// a message-only window it owns. The loop also waits on kernel objects handed
// to it (the game processes, for the exit watch), so one thread serves both.
#pragma once

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tarvo::win32 {

class MessageThread {
 public:
  // Starts the thread and waits until its window takes messages.
  static std::expected<std::shared_ptr<MessageThread>, std::string> start(std::string name);
  // Ends the loop and joins the thread; closures still queued are dropped.
  ~MessageThread();
  MessageThread(const MessageThread&) = delete;
  MessageThread& operator=(const MessageThread&) = delete;

  // Thread-safe. False when the message could not be posted (the loop has
  // ended); the closure is dropped then.
  bool post(std::function<void()> work);
  // Runs `work` on the thread and waits until it has run; at once when called
  // on the thread itself. False when it could not run there.
  bool call(const std::function<void()>& work);
  bool on_thread() const { return GetCurrentThreadId() == thread_id_; }

  // On the thread only: the loop waits on `object` too and runs `signalled`
  // (on the thread) once it is signalled; the wait then ends. The handle must
  // stay open until then or until stop_waiting. False when the loop already
  // waits on as many objects as it can (MAXIMUM_WAIT_OBJECTS - 1).
  bool wait_for(HANDLE object, std::function<void()> signalled);
  // On the thread only: the loop no longer waits on `object`.
  void stop_waiting(HANDLE object);

  static constexpr std::size_t kMaxWaits = MAXIMUM_WAIT_OBJECTS - 1;

 private:
  struct Wait {
    HANDLE object;
    std::function<void()> signalled;
  };
  MessageThread() = default;
  void loop();

  std::vector<Wait> waits_;  // touched on the thread only
  std::thread thread_;
  HWND inbox_ = nullptr;
  DWORD thread_id_ = 0;
};

}  // namespace tarvo::win32
