// Runs closures on the main (user-interface) thread: a message-only window
// made on that thread receives them as posted messages, so the thread's
// message loop delivers them with every other message.
#pragma once

#include <windows.h>

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace tarvo::win32 {

class UiThread {
 public:
  // Made on the thread that is to run the closures.
  static std::expected<std::shared_ptr<UiThread>, std::string> create();
  ~UiThread();  // on the same thread
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  // Thread-safe. False when the message could not be posted (the window is
  // gone); the closure is dropped then.
  bool post(std::function<void()> work);

  HWND window() const { return hwnd_; }

 private:
  explicit UiThread(HWND hwnd) : hwnd_(hwnd) {}
  HWND hwnd_;
};

}  // namespace tarvo::win32
