// The hotkey thread: its hidden window, RegisterHotKey, and a wait on the
// message queue and the command queue's event, so that it sleeps until a
// command or a key press arrives. With hotkeys_only_in_game it also holds a
// window-event hook on the foreground changes, whose reports its own loop
// delivers, and registers or releases the keys as each one arrives. While a
// binding uses a mouse button it holds a low-level mouse hook, whose callback
// (on this thread, inside its message calls) notes a bound button's press for
// the loop, which takes it as a key's, and swallows that press and its release.
// Each registration's outcome is recorded, and the bar is told which keys the
// system refused after each load and reload (RegistrationReports).
// Windows removes such a hook without a word when a call to it takes too long:
// the loop looks at it every second and puts it back (MouseHookWatch).
#include <windows.h>

#include <algorithm>
#include <charconv>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

#include "base/environment.hpp"
#include "base/thread_affinity.hpp"
#include "base/win32/handle.hpp"
#include "hotkeys/hotkey_service.hpp"
#include "hotkeys/mouse_buttons.hpp"
#include "hotkeys/mouse_hook_watch.hpp"
#include "hotkeys/mouse_hook_win32.hpp"
#include "hotkeys/registration_reports.hpp"
#include "log/logging.hpp"
#include "observers/win32/hook_platform_win32.hpp"
#include "os/win32/text.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kHotkeyServiceWin32Target = "tarvo_rozu::hotkey";
constexpr wchar_t kWindowClass[] = L"TarvoRozuHotkeys";
// Wine reports no foreground change of its own to window-event hooks (only
// programs that call NotifyWinEvent do): there the thread also looks at the
// window in front this often while it follows it.
constexpr DWORD kWineForegroundPollMs = 100;

// The engine of this thread, for the foreground hook's callback (which gets no
// context of its own and runs on this thread only).
thread_local HotkeyEngine* t_engine = nullptr;
thread_local HotkeyRegistrar* t_registrar = nullptr;
thread_local class HotkeyWindow* t_window = nullptr;

void CALLBACK foreground_changed(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
  // The report only says that something changed: the window in front now decides,
  // so reports that come late or out of order still end in the right state.
  if (t_engine == nullptr || t_registrar == nullptr) return;
  if (const std::optional<bool> game = t_registrar->front_report()) t_engine->on_foreground(*game);
}

// The hidden window that owns the registrations and receives their WM_HOTKEY
// messages. Identifiers are those of hotkey_id. It belongs to the hotkey
// thread, which creates it, registers and unregisters on it and destroys it
// (Windows delivers a window's hotkeys to its thread).
class HotkeyWindow final : public HotkeyRegistrar {
 public:
  static std::expected<std::unique_ptr<HotkeyWindow>, DWORD> create(std::shared_ptr<WindowSystem> windows,
                                                                    RegistrationReports& reports) {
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
    win32::UniqueWindow hwnd(
        CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr));
    if (!hwnd) return std::unexpected(GetLastError());
    return std::unique_ptr<HotkeyWindow>(new HotkeyWindow(std::move(hwnd), std::move(windows), reports));
  }

  ~HotkeyWindow() override { thread_.assert_here(); }  // the hooks go, then the window, on this thread
  HotkeyWindow(const HotkeyWindow&) = delete;
  HotkeyWindow& operator=(const HotkeyWindow&) = delete;

  // Each outcome also goes to the thread's record, for the bar.
  std::expected<void, std::string> register_hotkey(const HotkeyRegistration& registration) override {
    thread_.assert_here();
    if (kept_by_windows(registration.modifiers, registration.virtual_key)) {
      reports_.attempted(registration.id, RefusalReason::KeptByWindows);
      return std::unexpected(std::string("Windows keeps F12 for debuggers"));
    }
    if (is_mouse_key(registration.virtual_key)) {
      auto added = register_button(registration);
      reports_.attempted(registration.id, added ? std::nullopt : std::optional(RefusalReason::Other));
      return added;
    }
    if (!RegisterHotKey(hwnd_.get(), static_cast<int>(registration.id), registration.os_modifiers(),
                        registration.virtual_key)) {
      const DWORD error = GetLastError();
      reports_.attempted(registration.id, refusal_of_error(error));
      return std::unexpected(win32::os_error_diag(error));
    }
    reports_.attempted(registration.id, std::nullopt);
    return {};
  }

  std::expected<void, std::string> unregister_hotkey(std::uint32_t id) override {
    thread_.assert_here();
    if (is_mouse_key(id & 0xFFFFu)) {
      buttons_.remove(id);
      if (buttons_.empty()) mouse_hook_.reset();  // no button bound: no hook
      return {};
    }
    if (!UnregisterHotKey(hwnd_.get(), static_cast<int>(id))) return std::unexpected(win32::os_error_diag(GetLastError()));
    return {};
  }

  // A game window, or this program's own (the bar, its panel), is in front.
  bool game_in_front() override { return front_report().value_or(false); }
  std::optional<bool> front_report() override {
    const std::optional<WindowId> pid = windows_->foreground_process();
    if (!pid) return std::nullopt;
    return *pid == GetCurrentProcessId() || is_game_process(*pid);
  }

  // Out of context, this program's own windows included: the hook reports to
  // this thread's loop.
  void follow_foreground(bool on) override {
    thread_.assert_here();
    if (on && !hook_) {
      hook_.reset(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, foreground_changed, 0, 0,
                                  WINEVENT_OUTOFCONTEXT));
      if (!hook_) {
        TZ_WARN(kHotkeyServiceWin32Target, "Failed to follow the window in front", log::kv("error", log::Raw{win32::os_error_diag(GetLastError())}));
      }
    } else if (!on) {
      hook_.reset();
    }
    following_ = on;
  }
  bool following() const { return following_; }

  // The mouse hook's callback, for one button event: swallowed or passed on.
  bool on_mouse(WPARAM message, const MSLLHOOKSTRUCT& info) {
    hook_called_ = true;
    return mouse_hook_event(buttons_, presses_, message, info);
  }
  // The presses the hook noted since the last call.
  template <class F>
  void take_presses(F&& take) {
    presses_.drain([&](const PendingPresses::Press& press) {
      ++presses_since_install_;
      take(press);
    });
    if (drop_mouse_hook_after_ > 0 && presses_since_install_ >= drop_mouse_hook_after_ && mouse_hook_) {
      // The test mode drops the hook as Windows does: its handle stays, dead.
      UnhookWindowsHookEx(mouse_hook_.get());
      presses_since_install_ = 0;
      TZ_DEBUG(kHotkeyServiceWin32Target, "Test mode: mouse hook dropped", log::kv("presses", drop_mouse_hook_after_));
    }
  }
  // TARVO_ROZU_DROP_MOUSE_HOOK: the hook goes after every `presses` bound presses.
  void drop_mouse_hook_after(unsigned presses) { drop_mouse_hook_after_ = presses; }

  // While a button is bound, the hook is looked at every second and put back
  // when Windows removed it; a hook that could not be put back is tried again
  // at the next look. Returns the milliseconds until the next look, INFINITE
  // with no button bound (no look then).
  DWORD watch_mouse_hook() {
    thread_.assert_here();
    if (buttons_.empty()) return INFINITE;
    const DWORD now = GetTickCount();
    if (const std::uint32_t wait = watch_.until_next(now); wait > 0) return wait;
    if (!mouse_hook_) {
      if (install_mouse_hook(/*after_removal=*/true)) TZ_INFO(kHotkeyServiceWin32Target, "Following the mouse buttons again");
    } else if (watch_.removed(look_at_mouse(now))) {
      TZ_WARN(kHotkeyServiceWin32Target, "Mouse hook removed by the system: installed again");
      if (!install_mouse_hook(/*after_removal=*/true)) mouse_hook_.reset();
    }
    return MouseHookWatch::kLookEveryMs;
  }

 private:
  static LRESULT CALLBACK mouse_proc(int code, WPARAM message, LPARAM data) {
    if (code == HC_ACTION && t_window != nullptr &&
        t_window->on_mouse(message, *reinterpret_cast<const MSLLHOOKSTRUCT*>(data))) {
      return 1;
    }
    return CallNextHookEx(nullptr, code, message, data);
  }

  std::expected<void, std::string> register_button(const HotkeyRegistration& registration) {
    if (!mouse_hook_) {
      if (auto installed = install_mouse_hook(/*after_removal=*/false); !installed) return installed;
    }
    if (!buttons_.add(registration.id)) return std::unexpected(std::string("too many mouse buttons bound"));
    return {};
  }

  // A new hook, in place of the one held (which Windows may have removed: its
  // handle then names nothing, and unhooking it fails harmlessly). A new hook
  // starts with no press swallowed and a fresh watch.
  std::expected<void, std::string> install_mouse_hook(bool after_removal) {
    win32::UniqueWindowsHook hook(SetWindowsHookExW(WH_MOUSE_LL, mouse_proc, GetModuleHandleW(nullptr), 0));
    if (!hook) {
      const std::string error = win32::os_error_diag(GetLastError());
      if (!mouse_hook_warned_) {
        TZ_WARN(kHotkeyServiceWin32Target, "Failed to follow the mouse buttons", log::kv("error", log::Raw{error}));
        mouse_hook_warned_ = true;
      }
      return std::unexpected(error);
    }
    mouse_hook_.reset(hook.release());
    buttons_.forget_swallowed();
    presses_since_install_ = 0;
    hook_called_ = false;
    watch_.installed(look_at_mouse(GetTickCount()), after_removal);
    return {};
  }

  // The system's last input and cursor, and whether the hook was called since the last look.
  MouseHookLook look_at_mouse(DWORD now) {
    MouseHookLook look;
    look.tick = now;
    LASTINPUTINFO input{};
    input.cbSize = sizeof input;
    if (GetLastInputInfo(&input)) look.last_input = input.dwTime;
    // Unknown (another desktop has the input, such as the lock screen): where it was.
    POINT cursor{};
    if (GetCursorPos(&cursor)) cursor_ = cursor;
    look.cursor_x = cursor_.x;
    look.cursor_y = cursor_.y;
    look.hook_called = std::exchange(hook_called_, false);
    return look;
  }

  HotkeyWindow(win32::UniqueWindow hwnd, std::shared_ptr<WindowSystem> windows, RegistrationReports& reports)
      : windows_(std::move(windows)), reports_(reports), hwnd_(std::move(hwnd)) {}
  std::shared_ptr<WindowSystem> windows_;
  RegistrationReports& reports_;
  // Destroyed in reverse: the hook first, then the window.
  win32::UniqueWindow hwnd_;
  win32::UniqueWinEventHook hook_;
  win32::UniqueWindowsHook mouse_hook_;
  MouseButtons buttons_;
  PendingPresses presses_;
  MouseHookWatch watch_;
  bool hook_called_ = false;  // since the last look
  POINT cursor_{};            // at the last look
  unsigned presses_since_install_ = 0;
  unsigned drop_mouse_hook_after_ = 0;  // the test mode's; 0: never
  bool mouse_hook_warned_ = false;
  bool following_ = false;
  ThreadAffinity thread_;
};

// After how many bound presses the test mode drops the mouse hook, as Windows
// removes a slow one: TARVO_ROZU_DROP_MOUSE_HOOK (a decimal up to 9) with
// TARVO_ROZU_HOOKS_ONLY=1; 0, never, otherwise.
unsigned mouse_hook_drops() {
  if (env::get("TARVO_ROZU_HOOKS_ONLY") != std::optional<std::string>("1")) return 0;
  const std::optional<std::string> value = env::get("TARVO_ROZU_DROP_MOUSE_HOOK");
  if (!value) return 0;
  unsigned n = 0;
  const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), n);
  if (error != std::errc{} || end != value->data() + value->size() || n > 9) {
    TZ_WARN(kHotkeyServiceWin32Target, "TARVO_ROZU_DROP_MOUSE_HOOK ignored: not a number from 0 to 9", log::kv("value", *value));
    return 0;
  }
  if (n > 0) TZ_INFO(kHotkeyServiceWin32Target, "Test mode: the mouse hook is dropped after bound presses", log::kv("presses", n));
  return n;
}

void run_hotkey_thread(HotkeySystem& system, std::shared_ptr<WindowSystem> windows, HANDLE wake) {
  rt::set_current_thread_name("tarvo-hotkeys");
  TZ_INFO(kHotkeyServiceWin32Target, "Hotkey thread started");
  // Outlives the window, which records into it.
  RegistrationReports reports;
  auto window = HotkeyWindow::create(std::move(windows), reports);
  if (!window) {
    TZ_ERROR(kHotkeyServiceWin32Target, "Failed to create global hotkey service", log::kv("error", log::Raw{win32::os_error_diag(window.error())}));
    return;
  }
  HotkeyEngine engine(system, **window);
  t_engine = &engine;
  t_registrar = window->get();
  t_window = window->get();
  // TARVO_ROZU_HOOKS_ONLY=1 leaves the hook alone under Wine too, as on Windows.
  const bool poll_foreground =
      running_under_wine() && env::get("TARVO_ROZU_HOOKS_ONLY") != std::optional<std::string>("1");
  (*window)->drop_mouse_hook_after(mouse_hook_drops());
  // Keys of bindings whose press was taken and whose key is still down. Wine
  // ignores MOD_NOREPEAT and sends WM_HOTKEY for every auto-repeat, so a
  // press while its key is held is a repeat, not a press. Only while a key is
  // held does the thread wake (every 15 ms) to look for its release.
  std::unordered_map<std::uint32_t, UINT> held;
  while (true) {
    // Commands first, in order, then every waiting message; a press is handled
    // as it is taken from the queue.
    while (std::optional<HotkeyCommand> command = system.commands->try_recv()) {
      reports.before(*command);
      engine.apply(*command);
      reports.after(*command);
    }
    if (system.commands->is_closed()) break;
    // A press just handed to the action task: the thread goes straight to its
    // wait (which returns at once when more messages are queued) and leaves
    // the held keys for the next round, so its own calls to the system do not
    // queue up beside the switch.
    bool pressed = false;
    MSG msg;
    while (!pressed && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_HOTKEY) {
        const auto received = std::chrono::steady_clock::now();
        const auto id = static_cast<std::uint32_t>(msg.wParam);
        const UINT key = HIWORD(msg.lParam);
        if (held.emplace(id, key).second) {
          engine.on_press(id, received);
          pressed = true;
        }
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    // Mouse buttons: their presses were noted by the hook inside the calls above.
    (*window)->take_presses([&](const PendingPresses::Press& press) {
      if (held.emplace(press.id, press.virtual_key).second) {
        engine.on_press(press.id, std::chrono::steady_clock::now());
        pressed = true;
      }
    });
    if (!pressed) {
      std::erase_if(held, [](const auto& entry) { return (GetAsyncKeyState(static_cast<int>(entry.second)) & 0x8000) == 0; });
    }
    DWORD timeout = std::min<DWORD>(held.empty() ? INFINITE : 15, (*window)->watch_mouse_hook());
    if (poll_foreground && (*window)->following()) {
      if (const std::optional<bool> game = (*window)->front_report()) engine.on_foreground(*game);
      timeout = std::min(timeout, kWineForegroundPollMs);
    }
    reports.settle();  // keys that came or went with the window in front
    MsgWaitForMultipleObjectsEx(1, &wake, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  engine.release_all();  // the window goes next, on this thread
  t_engine = nullptr;
  t_registrar = nullptr;
  t_window = nullptr;
  TZ_INFO(kHotkeyServiceWin32Target, "Hotkey command channel disconnected");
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
  if (thread_ && thread_->thread.joinable()) {
    system_.commands->close();
    SetEvent(thread_->wake->get());
    thread_->thread.join();
  }
}

std::expected<std::unique_ptr<HotkeyService>, std::string> HotkeyService::start(std::shared_ptr<WindowSystem> windows) {
  const std::string failure = "Failed to initialize hotkey system";
  std::unique_ptr<HotkeyService> service(new HotkeyService());
  service->thread_ = std::make_unique<HotkeyService::Thread>();
  // Auto-reset: each wait consumes one signal; the queue is drained after it.
  auto event = std::make_shared<win32::UniqueHandle>(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  if (!*event) return std::unexpected(failure);
  service->thread_->wake = event;
  const HANDLE wake = event->get();
  service->system_.commands = std::make_shared<HotkeyCommandQueue>([event] { SetEvent(event->get()); });
  HotkeySystem& state = service->system_;
  try {
    service->thread_->thread =
        std::jthread([&state, windows = std::move(windows), wake] { run_hotkey_thread(state, windows, wake); });
  } catch (const std::system_error&) {
    return std::unexpected(failure);
  }
  return service;
}

}  // namespace tarvo
