#include "os/win32/message_thread.hpp"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <future>

#include "runtime/runtime.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"

namespace tarvo::win32 {

namespace {

constexpr UINT kRunClosure = WM_APP + 0x51;
constexpr wchar_t kClassName[] = L"TarvoZozuThreadInbox";

LRESULT CALLBACK inbox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunClosure) {
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    if (work && *work) (*work)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

std::expected<win32::UniqueWindow, std::string> make_inbox() {
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = inbox_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (atom == 0) return std::unexpected(os_error_text(GetLastError()));
  win32::UniqueWindow hwnd(CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                           GetModuleHandleW(nullptr), nullptr));
  if (!hwnd) return std::unexpected(os_error_text(GetLastError()));
  return hwnd;
}

// Destroys the inbox on its own thread and releases the closures still
// queued, those posted before the window went and any that raced with it.
void close_inbox(win32::UniqueWindow inbox) {
  auto drain = [](HWND filter) {
    MSG msg;
    while (PeekMessageW(&msg, filter, kRunClosure, kRunClosure, PM_REMOVE)) {
      delete reinterpret_cast<std::function<void()>*>(msg.lParam);
    }
  };
  drain(inbox.get());
  inbox.reset();
  drain(nullptr);
}

}  // namespace

std::expected<std::shared_ptr<MessageThread>, std::string> MessageThread::start(std::string name) {
  std::shared_ptr<MessageThread> self(new MessageThread());
  MessageThread* raw = self.get();  // outlives the thread: the destructor joins it
  // Shared with the thread: set_value may still be finishing when the wait
  // below returns.
  auto ready = std::make_shared<std::promise<std::expected<std::pair<HWND, DWORD>, std::string>>>();
  auto started = ready->get_future();
  self->thread_ = std::thread([name = std::move(name), ready, raw] {
    rt::set_current_thread_name(name);
    auto inbox = make_inbox();
    if (!inbox) {
      ready->set_value(std::unexpected(inbox.error()));
      return;
    }
    ready->set_value(std::pair{inbox->get(), GetCurrentThreadId()});
    raw->loop();
    close_inbox(std::move(*inbox));
  });
  auto result = started.get();
  if (!result) {
    self->thread_.join();
    return std::unexpected(result.error());
  }
  self->inbox_ = result->first;
  self->thread_id_ = result->second;
  return self;
}

// Sleeps until a message or one of the waited objects arrives; messages are
// handled in arrival order, a signalled object's callback runs at once.
void MessageThread::loop() {
  std::vector<HANDLE> objects;
  while (true) {
    objects.clear();
    for (const Wait& w : waits_) objects.push_back(w.object);
    const DWORD n = static_cast<DWORD>(objects.size());
    const DWORD r = MsgWaitForMultipleObjectsEx(n, objects.data(), INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (r < WAIT_OBJECT_0 + n) {
      auto it = std::find_if(waits_.begin(), waits_.end(), [&](const Wait& w) { return w.object == objects[r]; });
      if (it != waits_.end()) {
        std::function<void()> signalled = std::move(it->signalled);
        waits_.erase(it);
        if (signalled) signalled();
      }
      continue;
    }
    if (r != WAIT_OBJECT_0 + n) {
      // Not expected (every handle stays open while it is waited on): the
      // waits are dropped rather than spun on; messages still flow.
      waits_.clear();
      continue;
    }
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) return;
      DispatchMessageW(&msg);
    }
  }
}

bool MessageThread::wait_for(HANDLE object, std::function<void()> signalled) {
  assert(on_thread());
  if (waits_.size() >= kMaxWaits) return false;
  waits_.push_back(Wait{object, std::move(signalled)});
  return true;
}

void MessageThread::stop_waiting(HANDLE object) {
  assert(on_thread());
  std::erase_if(waits_, [object](const Wait& w) { return w.object == object; });
}

MessageThread::~MessageThread() {
  if (!thread_.joinable()) return;
  // Asked through the loop itself; should that fail, the loop has ended.
  if (!post([] { PostQuitMessage(0); })) PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
  if (on_thread()) {
    thread_.detach();  // the loop ends once this closure returns
  } else {
    thread_.join();
  }
}

bool MessageThread::post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  if (!PostMessageW(inbox_, kRunClosure, 0, reinterpret_cast<LPARAM>(boxed))) {
    delete boxed;
    return false;
  }
  return true;
}

bool MessageThread::call(const std::function<void()>& work) {
  if (on_thread()) {
    work();
    return true;
  }
  // The closure owns the signalling end of the wait, so a closure dropped
  // unrun (the loop ended first) still lets the caller go.
  struct Outcome {
    UniqueHandle done{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::atomic<bool> ran{false};
  };
  struct Signal {
    std::shared_ptr<Outcome> outcome;
    ~Signal() { SetEvent(outcome->done.get()); }
  };
  auto outcome = std::make_shared<Outcome>();
  if (!outcome->done) return false;
  auto signal = std::make_shared<Signal>(outcome);
  if (!post([&work, signal] {
        work();
        signal->outcome->ran.store(true);
      })) {
    return false;
  }
  signal.reset();
  // While it waits, this thread still answers messages sent to it: work on
  // the other thread may send to a window of this one (reading its title, for
  // one), and would otherwise wait for this wait to end.
  HANDLE done = outcome->done.get();
  while (MsgWaitForMultipleObjectsEx(1, &done, INFINITE, QS_SENDMESSAGE, 0) == WAIT_OBJECT_0 + 1) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
  return outcome->ran.load();
}

}  // namespace tarvo::win32
