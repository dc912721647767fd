/*
 * Carries closures from any thread to the one that called create(), with a window's message queue
 * as the channel. post() moves the closure to the heap and sends its address as lParam; inbox_proc
 * turns it back into a pointer and runs it. That happens only while the creating thread dispatches
 * messages.
 */
#include "system/win32/ui_thread.hpp"

#include "system/win32/text.hpp"

namespace tarvo::win32 {

namespace {

constexpr UINT kRunClosure = WM_APP + 0x51;
constexpr wchar_t kClassName[] = L"TarvoZozuUiThreadInbox";

LRESULT CALLBACK inbox_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == kRunClosure) {
    // Takes over the allocation made in post(), so the closure is freed after its run, or unrun
    // when empty.
    std::unique_ptr<std::function<void()>> work(reinterpret_cast<std::function<void()>*>(lparam));
    if (work && *work) (*work)();
    return 0;
  }
  return DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

std::expected<std::shared_ptr<UiThread>, std::string> UiThread::create() {
  // A class name can be registered only once per module, so the static initialiser does it on the
  // first call alone.
  static const ATOM atom = [] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = inbox_proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kClassName;
    return RegisterClassExW(&wc);
  }();
  if (atom == 0) return std::unexpected(os_error_text(GetLastError()));
  HWND hwnd = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, GetModuleHandleW(nullptr),
                              nullptr);
  if (hwnd == nullptr) return std::unexpected(os_error_text(GetLastError()));
  // std::make_shared could not reach the private constructor.
  return std::shared_ptr<UiThread>(new UiThread(hwnd));
}

UiThread::~UiThread() {
  if (hwnd_ == nullptr) return;
  DestroyWindow(hwnd_);
  // Closures still queued for the window are released here.
  MSG msg;
  while (PeekMessageW(&msg, hwnd_, kRunClosure, kRunClosure, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  }
}

bool UiThread::post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  if (!PostMessageW(hwnd_, kRunClosure, 0, reinterpret_cast<LPARAM>(boxed))) {
    // A failed post leaves ownership here; after a successful one the pointer must not be touched.
    delete boxed;
    return false;
  }
  return true;
}

}  // namespace tarvo::win32
