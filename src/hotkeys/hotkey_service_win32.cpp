// The hotkey thread: its hidden window, RegisterHotKey, and a wait on the
// message queue and the command queue's event, so that it sleeps until a
// command or a key press arrives.
#include <windows.h>

#include <system_error>
#include <thread>
#include <unordered_map>

#include "logging.hpp"
#include "hotkeys/hotkey_service.hpp"
#include "system/win32/handle.hpp"
#include "system/win32/text.hpp"
#include "thread_affinity.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kTarget = "tarvo_rozu::hotkey";
constexpr wchar_t kWindowClass[] = L"TarvoRozuHotkeys";

// The global hotkey service: a hidden window that owns the registrations and
// receives their WM_HOTKEY messages. Identifiers are those of hotkey_id. It
// belongs to the hotkey thread, which creates it, registers and unregisters
// on it and destroys it (Windows delivers a window's hotkeys to its thread).
class HotkeyWindow final : public HotkeyRegistrar {
 public:
  static std::expected<std::unique_ptr<HotkeyWindow>, DWORD> create() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = instance;
    wc.lpszClassName = kWindowClass;
    if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
      return std::unexpected(GetLastError());
    }
    // A message-only window: never shown, and unlike a hidden top-level
    // window it needs no display connection of its own for this thread
    // (under Wine a top-level window costs its thread about 0.7 MB of X
    // client state).
    HWND hwnd = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
    if (hwnd == nullptr) return std::unexpected(GetLastError());
    return std::unique_ptr<HotkeyWindow>(new HotkeyWindow(hwnd));
  }

  ~HotkeyWindow() override {
    thread_.assert_here();
    DestroyWindow(hwnd_);
  }
  HotkeyWindow(const HotkeyWindow&) = delete;
  HotkeyWindow& operator=(const HotkeyWindow&) = delete;

  std::expected<void, std::string> register_hotkey(const HotkeyRegistration& registration) override {
    thread_.assert_here();
    if (!RegisterHotKey(hwnd_, static_cast<int>(registration.id), registration.os_modifiers(),
                        registration.virtual_key)) {
      return std::unexpected(win32::os_error_diag(GetLastError()));
    }
    return {};
  }

  std::expected<void, std::string> unregister_hotkey(std::uint32_t id) override {
    thread_.assert_here();
    if (!UnregisterHotKey(hwnd_, static_cast<int>(id))) return std::unexpected(win32::os_error_diag(GetLastError()));
    return {};
  }

 private:
  explicit HotkeyWindow(HWND hwnd) : hwnd_(hwnd) {}
  HWND hwnd_;
  ThreadAffinity thread_;
};

void run_hotkey_thread(HotkeySystem& system, HANDLE wake) {
  rt::set_current_thread_name("tarvo-hotkeys");
  TZ_INFO(kTarget, "Hotkey thread started");
  auto window = HotkeyWindow::create();
  if (!window) {
    TZ_ERROR(kTarget, "Failed to create global hotkey service", log::kv("error", log::Raw{win32::os_error_diag(window.error())}));
    return;
  }
  HotkeyEngine engine(system, **window);
  // Keys of bindings whose press was taken and whose key is still down. Wine
  // ignores MOD_NOREPEAT and sends WM_HOTKEY for every auto-repeat, so a
  // press while its key is held is a repeat, not a press. Only while a key is
  // held does the thread wake (every 15 ms) to look for its release.
  std::unordered_map<std::uint32_t, UINT> held;
  while (true) {
    // Commands first, in order, then every waiting message; a press is handled
    // as it is taken from the queue.
    while (std::optional<HotkeyCommand> command = system.commands->try_recv()) engine.apply(*command);
    if (system.commands->is_closed()) break;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY) {
        const auto received = std::chrono::steady_clock::now();
        const auto id = static_cast<std::uint32_t>(msg.wParam);
        const UINT key = HIWORD(msg.lParam);
        if (held.emplace(id, key).second) engine.on_press(id, received);
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    std::erase_if(held, [](const auto& entry) { return (GetAsyncKeyState(static_cast<int>(entry.second)) & 0x8000) == 0; });
    MsgWaitForMultipleObjectsEx(1, &wake, held.empty() ? INFINITE : 15, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  engine.release_all();  // the window goes next, on this thread
  TZ_INFO(kTarget, "Hotkey command channel disconnected");
}

}  // namespace

// The hotkey thread and the event its command queue signals. The queue holds
// the event too, so a send that races with the end still signals a live one.
struct HotkeyService::Thread {
  std::shared_ptr<win32::UniqueHandle> wake;
  std::jthread thread;
};

HotkeyService::HotkeyService() = default;

HotkeyService::~HotkeyService() {
  withdraw_hotkey_system(system_.get());
  if (thread_ && thread_->thread.joinable()) {
    system_->commands->close();
    SetEvent(thread_->wake->get());
    thread_->thread.join();
  }
}

std::expected<std::unique_ptr<HotkeyService>, std::string> init_hotkey_system() {
  const std::string failure = "Failed to initialize hotkey system";
  std::unique_ptr<HotkeyService> service(new HotkeyService());
  service->thread_ = std::make_unique<HotkeyService::Thread>();
  // Auto-reset: each wait consumes one signal; the queue is drained after it.
  auto event = std::make_shared<win32::UniqueHandle>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!*event) return std::unexpected(failure);
  service->thread_->wake = event;
  const HANDLE wake = event->get();
  service->system_ = std::make_unique<HotkeySystem>();
  service->system_->commands = std::make_shared<HotkeyCommandQueue>([event] { SetEvent(event->get()); });
  if (!install_hotkey_system(service->system_.get())) return std::unexpected(failure);
  HotkeySystem& state = *service->system_;
  try {
    service->thread_->thread = std::jthread([&state, wake] { run_hotkey_thread(state, wake); });
  } catch (const std::system_error&) {
    return std::unexpected(failure);  // the service withdraws HOTKEY_SYSTEM as it goes
  }
  return service;
}

std::optional<WindowId> foreground_process() {
  HWND foreground = GetForegroundWindow();
  if (foreground == nullptr) return std::nullopt;
  DWORD pid = 0;
  if (GetWindowThreadProcessId(foreground, &pid) == 0 || pid == 0) return std::nullopt;
  return static_cast<WindowId>(pid);
}

}  // namespace tarvo
