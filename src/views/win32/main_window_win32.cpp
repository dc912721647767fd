// The Win32 host of the user interface: the window, Dear ImGui's Win32
// platform backend, the software rasteriser drawing into the frame's DIB
// section (views/win32/frame_win32) that WM_PAINT copies to the window, and a
// loop that sleeps until a window message or an application message arrives
// and draws only when something changed. Everything here runs on the thread
// that called run_ui.
//
// Sections, in order:
//   helpers           toolkit errors, input message names, the waker
//   MainWindow        the class: Host commands (resize, drag, focus, the panel's
//                     keyboard), members
//   window_proc       the window procedure and its messages (handle)
//   create            placement, the window, its icon and corner
//   Dear ImGui        init, scale, layout size
//   frames            render_frame, paint, the loop (run), destroy
//   run_ui            the entry, show_running_bar and show_ui_failure
#include <windows.h>
#include <dwmapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_impl_win32.h>

#include "log/locks.hpp"
#include "log/logging.hpp"
#include "models/config_store.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/monitors.hpp"
#include "os/win32/text.hpp"
#include "system/window_system.hpp"
#include "base/thread_affinity.hpp"
#include "hotkeys/switching.hpp"
#include "views/app.hpp"
#include "views/bar_visibility.hpp"
#include "views/fonts.hpp"
#include "views/main_window.hpp"
#include "views/raster.hpp"
#include "views/render_view.hpp"
#include "views/settings/placement.hpp"
#include "views/subscription.hpp"
#include "views/tab_bar.hpp"
#include "views/ui_latency.hpp"
#include "views/win32/frame_win32.hpp"
#include "views/win32/icon_win32.hpp"
#include "views/win32/tooltip_window_win32.hpp"
#include "views/win32/tray_icon_win32.hpp"
#include "views/paint_hold.hpp"
#include "views/window_position.hpp"

extern IMGUI_IMPL_API LRESULT ImGui_ImplWin32_WndProcHandler(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);

namespace tarvo {

namespace {

constexpr wchar_t kClassName[] = L"TarvoRozuWindow";
constexpr wchar_t kTitle[] = L"Tarvo Zozu";
constexpr float kMinSize = 35.0f;
// Frames drawn after anything happened, so hover and press states settle.
constexpr int kSettleFrames = 3;
// WM_SYSTIMER: the system's own timer message, e.g. the text cursor's blink.
constexpr UINT kSystemTimer = 0x0118;
// A second start asks the running bar to show itself with this message; the
// bar is outlined until the timer ends.
constexpr wchar_t kShowBarMessage[] = L"TarvoZozu.ShowBar";
constexpr UINT_PTR kOutlineTimer = 1;
// The hotkey thread's reports to the bar: whether a game window is in front
// (wParam 1) or another program (0); whether the show/hide key hides the bar.
constexpr UINT kFrontMessage = WM_APP + 1;
constexpr UINT kHiddenByKeyMessage = WM_APP + 2;
// A switch the system refused (from whichever thread switched): wParam is
// the client's process.
constexpr UINT kSwitchRefusedMessage = WM_APP + 3;
// The hotkey thread's registration reports wait in a queue of the window's;
// this message says that one is there.
constexpr UINT kRegistrationsMessage = WM_APP + 4;
// The shell's notices (RegisterShellHookWindow) come as this registered
// message; a window that flashes its taskbar button sends HSHELL_FLASH with
// the window in lParam.
constexpr wchar_t kShellHookMessage[] = L"SHELLHOOK";
#ifndef HSHELL_FLASH
constexpr WPARAM HSHELL_FLASH = 0x8006;
#endif
constexpr UINT kOutlineMs = 1000;

#ifndef DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD DWMWA_WINDOW_CORNER_PREFERENCE = 33;
#endif
constexpr DWORD kCornerDoNotRound = 1;

std::string toolkit_error(std::string_view kind, DWORD code) {
  return fmt::format("{}({})", kind, win32::os_error_diag(code));
}

// Messages that Dear ImGui turns into state read once per frame (buttons,
// keys) or that must reach a widget in order with them (characters).
bool is_input_message(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_MBUTTONDBLCLK:
    case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP:
    case WM_CHAR: case WM_SYSCHAR: case WM_UNICHAR:
      return true;
    default:
      return false;
  }
}

// The name of an input message for the TRACE lines that time the UI.
std::string_view input_message_name(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN: return "WM_LBUTTONDOWN";
    case WM_LBUTTONUP: return "WM_LBUTTONUP";
    case WM_KEYDOWN: return "WM_KEYDOWN";
    case WM_KEYUP: return "WM_KEYUP";
    case WM_SYSKEYDOWN: return "WM_SYSKEYDOWN";
    case WM_SYSKEYUP: return "WM_SYSKEYUP";
    case WM_CHAR: return "WM_CHAR";
    default: return "other";
  }
}

// Wakes the loop from any thread: an auto-reset event that the loop waits on
// beside the window messages.
class EventWaker final : public shell::Waker {
 public:
  EventWaker() : event_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
  EventWaker(EventWaker&&) noexcept = default;
  EventWaker& operator=(EventWaker&&) noexcept = default;

  void wake() override { SetEvent(event_.get()); }
  HANDLE handle() const { return event_.get(); }

 private:
  win32::UniqueEvent event_;
};
static_assert(!std::is_copy_constructible_v<EventWaker> && !std::is_copy_assignable_v<EventWaker>,
              "one owner per event");

// The bar's window. It belongs to the thread that makes it (the main thread):
// the window, its messages, Dear ImGui's context and every Host call live
// there; debug builds check each entry.
class MainWindow : public shell::Host {
 public:
  // `windows` brings a clicked tab's client forward; `config` outlives the window.
  MainWindow(rt::Runtime& runtime, std::shared_ptr<WindowBus> bus, std::shared_ptr<WindowSystem> windows,
             ConfigStore& config, HotkeyReloadFn reload_hotkeys, std::function<void(BarSignals)> connect_bar,
             std::function<void(bool)> pause_hotkeys, std::function<void(bool)> set_bar_hidden)
      : runtime_(runtime),
        bus_(std::move(bus)),
        windows_(std::move(windows)),
        config_(config),
        reload_hotkeys_(std::move(reload_hotkeys)),
        connect_bar_(std::move(connect_bar)),
        pause_hotkeys_(std::move(pause_hotkeys)),
        set_bar_hidden_(std::move(set_bar_hidden)) {}
  ~MainWindow() override {
    thread_.assert_here();
    destroy();
  }
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  std::expected<void, std::string> create(HICON icon);
  void run();

  // shell::Host
  void resize_oldest(float width, float height) override {
    thread_.assert_here();
    if (!hwnd_) return;
    layout_ = Size{width, height};
    apply_layout_size();
    // With the panel open the window's place follows from the bar's own
    // position (during a move, from the pointer: settled when it ends).
    if (bar_origin_ && !moving_) keep_on_screen(true);
  }
  void start_drag(std::optional<shell::WindowHandle> window) override {
    thread_.assert_here();
    HWND target = window ? reinterpret_cast<HWND>(static_cast<std::uintptr_t>(*window)) : hwnd_;
    if (!target) return;
    ReleaseCapture();
    tooltip_.hide();
    // The system's move loop, as if the title bar had been pressed.
    SendMessageW(target, WM_NCLBUTTONDOWN, HTCAPTION, 0);
    // The move loop swallowed the button release.
    ImGui::GetIO().MouseDown[0] = false;
    frames_ = std::max(frames_, kSettleFrames);
  }
  std::optional<shell::WindowHandle> oldest_window() override {
    thread_.assert_here();
    if (!hwnd_) return std::nullopt;
    return static_cast<shell::WindowHandle>(reinterpret_cast<std::uintptr_t>(hwnd_));
  }
  void focus_next() override {
    thread_.assert_here();
    focus_next_ = true;
  }
  void focus_window(const shell::FocusWindow& focus) override {
    thread_.assert_here();
    // With a report to follow, the lines logged while the client comes
    // forward wait for the report to wake the writer.
    std::optional<log::WakeWriterLater> wake_later;
    if (focus.report_follows) wake_later.emplace();
    const std::vector<TabInstance> no_tabs;
    windows_->focus_process_window(
        focus.window, focus_options(config_.read(), app_ ? app_->state().instances : no_tabs, focus.window));
    paint_hold_.hold(PaintHold::Clock::now());
    if (focus.report_follows) log::WakeWriterLater::hand_over();
  }
  void exit_program() override {
    thread_.assert_here();
    TZ_INFO("tarvo_rozu::ui", "Exit chosen in the program");
    end_program();
  }
  void set_start_with_windows(bool on) override {
    thread_.assert_here();
    apply_start_with_windows(on);
  }
  void keep_on_screen(bool panel_open) override {
    thread_.assert_here();
    if (!hwnd_) return;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    if (!panel_open) {
      if (bar_origin_) {
        move_to(*std::exchange(bar_origin_, std::nullopt));
        give_focus_back();
      }
      apply_visibility();  // the panel's save may have changed the option
      return;
    }
    apply_visibility();
    if (!bar_origin_) {
      bar_origin_ = ScreenPoint{r.left, r.top};
      take_focus_for_panel();
    }
    const auto work = win32::work_area_nearest(POINT{bar_origin_->x, bar_origin_->y});
    if (!work) return;
    const RECT& w = *work;
    move_to(panel_window_origin(*bar_origin_, r.right - r.left, r.bottom - r.top,
                                {w.left, w.top, w.right - w.left, w.bottom - w.top, false}));
  }
  void move_bar(const shell::MoveBar& move) override {
    thread_.assert_here();
    if (!hwnd_) return;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const ScreenPoint bar = bar_origin_ ? *bar_origin_ : ScreenPoint{r.left, r.top};
    const auto monitors = list_monitors();
    const Point wanted{move.x, move.y};
    // A position saved from where the bar is (a drag) is where it stays.
    if (stored_window_position(bar.x, bar.y, monitors) == wanted) return;
    const Size bar_size = bar_size_now();
    const Placement at = place_on_screen(wanted, bar_size.width, bar_size.height, monitors);
    TZ_DEBUG("tarvo_rozu::ui", "Bar moved to the saved position", log::kv("x", at.x), log::kv("y", at.y));
    if (bar_origin_) {
      bar_origin_ = ScreenPoint{at.x, at.y};
      keep_on_screen(true);  // the open panel follows the bar
    } else {
      move_to({at.x, at.y});
    }
    report_work_area();  // another monitor: other rows
  }

 private:
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  void init_imgui();
  void apply_scale();
  void apply_layout_size();
  void settle_after_move();
  void render_frame();
  void paint();
  void destroy();
  void notify(shell::WindowEventInfo info) {
    if (app_) app_->on_window_event(info);
  }
  // A click on the closed bar leaves the focus with the game (WM_MOUSEACTIVATE),
  // so the panel takes it when it opens, for its inputs, and hands it back to
  // the window that had it when it closes.
  void take_focus_for_panel() {
    HWND before = GetForegroundWindow();
    // The icon's hidden window is in front after its menu: nothing to give back to.
    const bool own = before != nullptr && GetWindowThreadProcessId(before, nullptr) == GetCurrentThreadId();
    focus_before_panel_ = own ? nullptr : before;
    SetForegroundWindow(hwnd_);
  }
  void give_focus_back() {
    HWND before = std::exchange(focus_before_panel_, nullptr);
    if (before != nullptr && IsWindow(before) && GetForegroundWindow() == hwnd_) SetForegroundWindow(before);
  }
  // The shell's notices are asked for while attention_marks is on. The
  // notices of flashing windows are handled whether the registration worked
  // or not: some systems post them to every window instead.
  void apply_shell_hook(bool on) {
    if (on == shell_hook_) return;
    shell_hook_ = on;
    if (!on) {
      DeregisterShellHookWindow(hwnd_);
      return;
    }
    if (!RegisterShellHookWindow(hwnd_) && !shell_hook_failure_logged_) {
      shell_hook_failure_logged_ = true;
      TZ_DEBUG("tarvo_rozu::ui", "RegisterShellHookWindow failed", log::kv("error", win32::os_error_diag(GetLastError())));
    }
  }
  // A window's flash notice: which process it is, and what is in front.
  void on_flash(HWND flashing) {
    if (!app_ || flashing == nullptr) return;
    DWORD pid = 0;
    GetWindowThreadProcessId(flashing, &pid);
    if (pid == 0 || pid == GetCurrentProcessId()) return;
    FlashNotice notice;
    notice.id = static_cast<WindowId>(pid);
    notice.foreground = windows_->foreground_process();
    notice.bar_in_front = GetForegroundWindow() == hwnd_;
    notice.own_switch = windows_->last_switch_with(notice.id);
    notice.at = AttentionClock::now();
    app_->dispatch(Message{msg::AttentionAsked{notice}});
  }
  // After a frame reached the screen: the marks it was the first to show,
  // with the moment (the performance counter, in microseconds).
  void trace_drawn_marks() {
    const auto& marks = app_->state().attention;
    bool same = marks.size() == drawn_marks_.size();
    for (const auto& [id, reason] : marks) {
      if (drawn_marks_.contains(id)) continue;
      same = false;
      LARGE_INTEGER counter{}, frequency{};
      QueryPerformanceCounter(&counter);
      QueryPerformanceFrequency(&frequency);
      const auto t_us = static_cast<std::int64_t>(static_cast<double>(counter.QuadPart) * 1e6 /
                                                  static_cast<double>(frequency.QuadPart));
      TZ_TRACE("tarvo_rozu::ui", "Attention mark drawn", log::kv("pid", id), log::kv("t_us", t_us));
    }
    if (same) return;  // most frames: nothing to remember anew
    drawn_marks_.clear();
    for (const auto& [id, reason] : marks) drawn_marks_.insert(id);
  }
  // Shows or hides the window as bar_shown says, without taking the focus.
  void apply_visibility() {
    if (!hwnd_) return;
    const Config config = config_.read();
    apply_shell_hook(config.attention_marks);
    apply_tray(config.tray_icon);
    visibility_.hide_outside_game = config.hide_when_not_in_game;
    visibility_.panel_open = bar_origin_.has_value();
    const bool show = bar_shown(visibility_);
    if (show == shown_) return;
    shown_ = show;
    TZ_DEBUG("tarvo_rozu::ui", show ? "Bar shown" : "Bar hidden",
             log::kv("game_in_front", visibility_.game_in_front.value_or(true)),
             log::kv("hidden_by_key", visibility_.hidden_by_key));
    ShowWindow(hwnd_, show ? SW_SHOWNOACTIVATE : SW_HIDE);
    if (!show) tooltip_.hide();
    frames_ = std::max(frames_, kSettleFrames);
  }
  // A second start asked to see the bar.
  void show_for_second_start() {
    show_on_player_request();
    SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    outline_ = true;
    SetTimer(hwnd_, kOutlineTimer, kOutlineMs, nullptr);
    frames_ = std::max(frames_, kSettleFrames);
    TZ_INFO("tarvo_rozu::ui", "Bar shown for a second start");
  }
  // The player asked to see the bar (a second start, the notification-area
  // icon): shown whatever hid it, and the show/hide key's state follows, so
  // its next press hides the bar.
  void show_on_player_request() {
    show_on_request(visibility_);
    if (set_bar_hidden_) set_bar_hidden_(false);
    apply_visibility();
  }
  // "Mostrar/ocultar barra": a shown bar hides as by its key (the key brings it back).
  void toggle_on_player_request() {
    if (!shown_) {
      show_on_player_request();
      return;
    }
    hide_on_request(visibility_);
    if (set_bar_hidden_) set_bar_hidden_(true);
    apply_visibility();
  }
  void open_settings_on_request() {
    show_on_player_request();
    if (!bar_origin_ && app_) app_->dispatch(Message{msg::Settings{sm::OpenSettings{}}});
  }
  // The notification-area icon while the option wants it.
  void apply_tray(bool on) {
    if (on == static_cast<bool>(tray_)) return;
    if (!on) {
      tray_.reset();
      return;
    }
    TrayActions actions{[this] { show_on_player_request(); }, [this] { toggle_on_player_request(); },
                        [this] { open_settings_on_request(); }, [] { end_program(); }};
    const std::size_t clients = app_ ? app_->state().instances.size() : 0;
    auto made = TrayIcon::create(icon_, clients, std::move(actions));
    if (!made) {
      if (!tray_failure_logged_) {
        TZ_ERROR("tarvo_rozu::ui", "Failed to make the notification-area icon", log::kv("error", made.error()));
      }
      tray_failure_logged_ = true;
      return;
    }
    tray_ = std::move(*made);
  }
  // The bar's own logical size: its rows, without the panel.
  Size bar_size_now() const {
    if (!app_) return Size{layout_.width, kBarHeight};
    return Size{app_->state().bar_width, app_->state().bar_height};
  }
  // Tells the interface the work area of the monitor holding most of the
  // bar, the width its rows wrap at (it ignores a report that changed nothing).
  void report_work_area() {
    if (!hwnd_ || !app_) return;
    RECT r{};
    GetWindowRect(hwnd_, &r);
    const ScreenPoint at = bar_origin_ ? *bar_origin_ : ScreenPoint{r.left, r.top};
    const PixelSize size = physical_size(bar_size_now(), scale_);
    const auto monitors = list_monitors();
    const MonitorArea* m = monitor_holding_most({at.x, at.y, size.width, size.height}, monitors);
    if (!m) return;
    app_->dispatch(Message{msg::WorkAreaChanged{logical_work_area(*m).width, m->scale}});
  }
  void move_to(ScreenPoint p) {
    placing_ = true;
    SetWindowPos(hwnd_, nullptr, p.x, p.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    placing_ = false;
  }

  ThreadAffinity thread_;
  rt::Runtime& runtime_;
  std::shared_ptr<WindowBus> bus_;
  std::shared_ptr<WindowSystem> windows_;
  ConfigStore& config_;
  HotkeyReloadFn reload_hotkeys_;
  std::function<void(BarSignals)> connect_bar_;
  // Shared with the hotkey thread's signal, which may outlive the window.
  std::shared_ptr<Guarded<std::deque<RegistrationReport>>> registrations_ =
      std::make_shared<Guarded<std::deque<RegistrationReport>>>();
  std::function<void(bool)> pause_hotkeys_;
  bool hotkeys_paused_ = false;
  // Tells the hotkey thread that the bar was shown or hidden otherwise than by its key.
  std::function<void(bool)> set_bar_hidden_;
  HICON icon_ = nullptr;  // the caller's; it outlives the window and the tray icon
  std::unique_ptr<TrayIcon> tray_;
  bool tray_failure_logged_ = false;
  UINT shell_hook_message_ = RegisterWindowMessageW(kShellHookMessage);
  bool shell_hook_ = false;
  bool shell_hook_failure_logged_ = false;
  std::set<WindowId> drawn_marks_;  // the attention marks the last frame showed
  BarVisibility visibility_;
  bool shown_ = true;
  // The window: owned by window_ (destroyed on this thread, when it is asked
  // to close or when this object goes); hwnd_ names it to the window
  // procedure from its first message to its last.
  win32::UniqueWindow window_;
  HWND hwnd_ = nullptr;
  float scale_ = 1.0f;
  Size layout_{kMinSize, kMinSize};
  bool imgui_ready_ = false;
  bool focus_next_ = false;
  // While the settings panel is open: the bar's own position, which the window
  // returns to when the panel closes (the window itself may sit higher or
  // further left to keep the panel on screen).
  std::optional<ScreenPoint> bar_origin_;
  bool placing_ = false;
  bool moving_ = false;  // inside the system's move loop (a drag)
  std::optional<ScreenPoint> last_moved_;  // the bar's place last reported as moved
  HWND focus_before_panel_ = nullptr;  // while the panel is open
  UINT show_bar_message_ = RegisterWindowMessageW(kShowBarMessage);
  bool outline_ = false;  // from a second start's message until kOutlineTimer
  bool first_frame_logged_ = false;
  DrawnHookEvents drawn_hook_events_;
  int frames_ = kSettleFrames;
  PaintHold paint_hold_;  // after a tab click brought a client forward
  Fonts fonts_{system_glyph_source()};
  raster::Texture atlas_;
  PictureTextures pictures_;
  DibFrame frame_;
  TooltipWindow tooltip_;  // the tabs' and ⚙'s tooltips, outside the bar
  std::shared_ptr<EventWaker> waker_ = std::make_shared<EventWaker>();
  std::unique_ptr<shell::Application<TarvoRozuApp>> app_;
};

LRESULT CALLBACK MainWindow::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<MainWindow*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->imgui_ready_ && ImGui_ImplWin32_WndProcHandler(hwnd, msg, wp, lp)) return 1;
  if (self && self->hwnd_ == hwnd) {
    self->thread_.assert_here();
    return self->handle(msg, wp, lp);
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT MainWindow::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == show_bar_message_ && msg != 0) {
    show_for_second_start();
    return 0;
  }
  if (msg == shell_hook_message_ && msg != 0) {
    if (wp == HSHELL_FLASH && config_.read().attention_marks) on_flash(reinterpret_cast<HWND>(lp));
    return 0;
  }
  switch (msg) {
    case kFrontMessage:
      note_front(visibility_, wp != 0);
      apply_visibility();
      return 0;
    case kHiddenByKeyMessage:
      if (wp != 0) {
        hide_on_request(visibility_);
      } else {
        visibility_.hidden_by_key = false;
      }
      apply_visibility();
      return 0;
    case kSwitchRefusedMessage:
      if (app_) app_->dispatch(Message{msg::SwitchRefused{static_cast<WindowId>(wp)}});
      return 0;
    case kRegistrationsMessage: {
      std::deque<RegistrationReport> reports;
      reports.swap(*registrations_->lock());
      for (RegistrationReport& report : reports) {
        if (app_) app_->dispatch(Message{msg::HotkeysRegistered{std::move(report)}});
      }
      return 0;
    }
    case WM_TIMER:
      if (wp != kOutlineTimer) break;
      KillTimer(hwnd_, kOutlineTimer);
      outline_ = false;
      frames_ = std::max(frames_, 1);
      return 0;
    case WM_MOVE: {
      ScreenPoint at{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
      // A move the user made (a drag) puts the bar where the window now is.
      if (bar_origin_ && !placing_) bar_origin_ = at;
      if (bar_origin_) at = *bar_origin_;
      // Only a new place of the bar is a move: the panel placed above or
      // beside the bar moves the window, not the bar.
      if (last_moved_ && last_moved_->x == at.x && last_moved_->y == at.y) return 0;
      last_moved_ = at;
      const Point logical = stored_window_position(at.x, at.y, list_monitors());
      notify({shell::WindowEventKind::Moved, logical.x, logical.y});
      return 0;
    }
    case WM_SIZE:
      notify({shell::WindowEventKind::Resized});
      frames_ = std::max(frames_, kSettleFrames);
      return 0;
    case WM_MOUSEACTIVATE:
      // A click on a tab must not take the focus from the game first: the
      // chosen client takes it straight from the one in front. The click
      // still lets this program bring a window to the front.
      if (!bar_origin_) return MA_NOACTIVATE;
      break;
    case WM_SETFOCUS:
      notify({shell::WindowEventKind::Focused});
      return 0;
    case WM_KILLFOCUS:
      notify({shell::WindowEventKind::Unfocused});
      return 0;
    case WM_DROPFILES:
      DragFinish(reinterpret_cast<HDROP>(wp));
      return 0;
    case WM_PAINT:
      paint();
      return 0;
    case WM_ERASEBKGND:
      return 1;  // every pixel comes from the frame
    case WM_ENTERSIZEMOVE:
      moving_ = true;
      return 0;
    case WM_EXITSIZEMOVE:
      moving_ = false;
      settle_after_move();
      report_work_area();
      return 0;
    case WM_DPICHANGED:
      // Another monitor or a new scale: the suggested rectangle, then the
      // style, the fonts (rasterised at the new scale) and the layout's size.
      // During a move the suggested place stays: the system chose it for the
      // window that crossed, and the move ends where the pointer puts it.
      scale_ = static_cast<float>(HIWORD(wp)) / 96.0f;
      if (auto* rect = reinterpret_cast<RECT*>(lp)) {
        SetWindowPos(hwnd_, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (imgui_ready_) apply_scale();
      apply_layout_size();
      if (!moving_) report_work_area();  // a move reports at its end
      TZ_DEBUG("tarvo_rozu::ui", "Scale changed", log::kv("scale", scale_));
      return 0;
    case WM_DISPLAYCHANGE:
      report_work_area();
      break;
    case WM_SETTINGCHANGE:
      if (wp == SPI_SETWORKAREA) report_work_area();
      break;
    case WM_ENDSESSION:
      // The session ends (logoff, shutdown): the process is ended once this
      // returns, so it ends here as by the Exit key, its lines in the log
      // and its icon gone.
      if (wp != 0) {
        TZ_INFO("tarvo_rozu::ui", "The session ends");
        end_program();
      }
      return 0;
    case WM_GETMINMAXINFO:
      return 0;  // sizes come from the resize tasks only
    case WM_CLOSE:
      notify({shell::WindowEventKind::CloseRequested});
      window_.reset();  // the application exits when its window is asked to close
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

std::expected<void, std::string> MainWindow::create(HICON icon) {
  thread_.assert_here();
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DROPSHADOW;
  wc.lpfnWndProc = &MainWindow::window_proc;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hIconSm = icon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected(toolkit_error("WindowClassRegistration", GetLastError()));
  }

  // The remembered or computed position, kept wholly inside a work area for
  // the bar the tabs known now will need, converted once to the physical
  // pixels of the monitor it lands on.
  const auto monitors = list_monitors();
  const Point logical = initial_window_position(config_.read(), monitors);
  const std::size_t tabs = bus_ ? bus_->try_window_snapshot().size() : 0;
  const MonitorArea* lands_on = monitor_for(logical, monitors);
  const BarLayout rows = lands_on ? bar_layout(tabs, logical_work_area(*lands_on).width, lands_on->scale)
                                  : bar_layout(tabs, 0.0f, 1.0f);
  const Placement at = place_on_screen(logical, rows.width, rows.height, monitors);
  scale_ = at.scale;
  const int x = at.x;
  const int y = at.y;
  const int side = static_cast<int>(std::ceil(kMinSize * scale_));
  TZ_DEBUG("tarvo_rozu::ui", "Window placed", log::kv("x", x), log::kv("y", y), log::kv("scale", scale_));

  window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_ACCEPTFILES, kClassName, kTitle,
                                WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, x, y, side, side, nullptr, nullptr,
                                instance, this));
  hwnd_ = window_.get();
  if (!hwnd_) return std::unexpected(toolkit_error("WindowCreationFailed", GetLastError()));
  SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  const DWORD corner = kCornerDoNotRound;
  DwmSetWindowAttribute(hwnd_, DWMWA_WINDOW_CORNER_PREFERENCE, &corner, sizeof corner);
  DragAcceptFiles(hwnd_, TRUE);
  if (auto made = tooltip_.create(hwnd_); !made) {
    TZ_WARN("tarvo_rozu::ui", "The tooltips' window could not be made: no tooltips", log::kv("error", made.error()));
  }

  init_imgui();
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  // From here the hotkey thread reports to this window's inbox (posted, so
  // its thread never waits for this one).
  if (connect_bar_) {
    HWND inbox = hwnd_;
    connect_bar_(BarSignals{
        [inbox](bool game_in_front) { PostMessageW(inbox, kFrontMessage, game_in_front ? 1 : 0, 0); },
        [inbox](bool hidden) { PostMessageW(inbox, kHiddenByKeyMessage, hidden ? 1 : 0, 0); },
        [inbox, queue = registrations_](RegistrationReport report) {
          queue->lock()->push_back(std::move(report));
          PostMessageW(inbox, kRegistrationsMessage, 0, 0);
        }});
  }
  {
    HWND inbox = hwnd_;
    windows_->on_switch_refused([inbox](WindowId id) { PostMessageW(inbox, kSwitchRefusedMessage, id, 0); });
  }
  apply_shell_hook(config_.read().attention_marks);
  icon_ = icon;
  apply_tray(config_.read().tray_icon);
  return {};
}

void MainWindow::init_imgui() {
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  io.BackendRendererName = "tarvo_raster";
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui_ImplWin32_Init(hwnd_);
  apply_scale();
  imgui_ready_ = true;
}

void MainWindow::apply_scale() {
  ImGuiStyle& style = ImGui::GetStyle();
  style = ImGuiStyle();
  ImGui::StyleColorsDark(&style);
  style.ScaleAllSizes(scale_);
  fonts_.load(*ImGui::GetIO().Fonts, scale_);
  bind_atlas_texture(*ImGui::GetIO().Fonts, atlas_);
  frames_ = std::max(frames_, kSettleFrames);
}

// The end of a move: what the player moved goes wholly onto the monitor
// holding most of it, whose scale the window has (clamped to another, it
// would cross back and change scale again). With the panel open that is the
// bar's own place, the window's top-left corner during the drag; the panel
// then keeps inside its work area as ever.
void MainWindow::settle_after_move() {
  if (!hwnd_) return;
  const auto monitors = list_monitors();
  if (bar_origin_) {
    const PixelSize size = physical_size(bar_size_now(), scale_);
    const PhysicalRect bar = settled_window({bar_origin_->x, bar_origin_->y, size.width, size.height}, monitors);
    if (bar.x != bar_origin_->x || bar.y != bar_origin_->y) {
      bar_origin_ = ScreenPoint{bar.x, bar.y};
      const Point logical = stored_window_position(bar.x, bar.y, monitors);
      notify({shell::WindowEventKind::Moved, logical.x, logical.y});
    }
    keep_on_screen(true);
    return;
  }
  RECT r{};
  GetWindowRect(hwnd_, &r);
  const PhysicalRect at = settled_window({r.left, r.top, r.right - r.left, r.bottom - r.top}, monitors);
  if (at.x != r.left || at.y != r.top) {
    SetWindowPos(hwnd_, nullptr, at.x, at.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
  }
  apply_layout_size();  // a height left unfitted during the move
}

// The layout's logical size at the current scale, no taller than the work
// area (the panel's body scrolls instead); outside a move the window stays
// wholly inside the work area of the monitor holding most of it.
void MainWindow::apply_layout_size() {
  if (!hwnd_) return;
  RECT rc{};
  GetWindowRect(hwnd_, &rc);
  const PhysicalRect at =
      resized_window({rc.left, rc.top, layout_.width, layout_.height, scale_}, moving_, list_monitors());
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
  if (at.x == rc.left && at.y == rc.top) flags |= SWP_NOMOVE;
  // Programmatic sizes take effect whatever the window's size bounds say. The
  // move is the program's own, not the user's: the bar's position stays.
  placing_ = true;
  SetWindowPos(hwnd_, nullptr, at.x, at.y, at.width, at.height, flags);
  placing_ = false;
  frames_ = std::max(frames_, kSettleFrames);
}

void MainWindow::render_frame() {
  ImGuiIO& io = ImGui::GetIO();
  // A new character in a name joins the atlas before the frame that shows it.
  if (note_state_texts(fonts_, app_->state())) {
    fonts_.load(*io.Fonts, scale_);
    bind_atlas_texture(*io.Fonts, atlas_);
  }
  ImGui_ImplWin32_NewFrame();
  ImGui::NewFrame();
  ViewContext ctx;
  ctx.scale = scale_;
  ctx.focus_next = std::exchange(focus_next_, false);
  ctx.outline_bar = outline_;
  ctx.fonts = &fonts_;
  ctx.textures = &pictures_;
  view(app_->state(), ctx);
  ImGui::Render();
  // A hotkey field with the keyboard takes the combinations pressed: the
  // keys pause while it has it and the bar is in front.
  const bool pause = ctx.hotkey_field_active && GetForegroundWindow() == hwnd_;
  if (pause != hotkeys_paused_ && pause_hotkeys_) {
    hotkeys_paused_ = pause;
    pause_hotkeys_(pause);
  }
  // The tabs this frame shows, for the latency traces (only when traced).
  const std::vector<TabInstance> composed =
      hooks::latency_tracing() ? app_->state().instances : std::vector<TabInstance>{};
  // What the frame asked for is applied before it is drawn: a tab click
  // brings its client forward without waiting for the raster and the paint.
  // The frame drawn below shows the state before; the next one follows.
  for (auto& m : ctx.messages) app_->dispatch(std::move(m));
  if (app_->process()) frames_ = std::max(frames_, kSettleFrames);
  if (paint_hold_.held(PaintHold::Clock::now())) {
    paint_hold_.skipped();
    return;
  }
  RECT rc{};
  GetClientRect(hwnd_, &rc);
  if (frame_.resize(std::max<int>(1, rc.right - rc.left), std::max<int>(1, rc.bottom - rc.top))) {
    const raster::Surface surface = frame_.surface();
    raster::fill(surface, kWindowBackground);
    raster::render(*ImGui::GetDrawData(), surface);
    InvalidateRect(hwnd_, nullptr, FALSE);
    UpdateWindow(hwnd_);  // paints now: the frame is on the window when this returns
    TZ_TRACE("tarvo_rozu::ui", "Frame presented", log::kv("width", surface.width), log::kv("height", surface.height));
  }
  // The tooltip the frame asked for, in its own window, while the bar is seen
  // and not being moved; placed against the bar's rows (over the open panel).
  tooltip_.follow(shown_ && !moving_ ? ctx.tooltip : std::nullopt, hwnd_, physical_size(bar_size_now(), scale_).height,
                  fonts_.get(kBarTooltipTextSize), scale_);
  // The frame is on screen (UpdateWindow painted it): the hook events it shows.
  drawn_hook_events_.frame_shown(composed);
  trace_drawn_marks();
  if (!first_frame_logged_) {
    first_frame_logged_ = true;
    FILETIME created{}, exited{}, kernel{}, user{}, now{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    GetSystemTimeAsFileTime(&now);
    const auto ticks = [](const FILETIME& t) {
      return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    TZ_DEBUG("tarvo_rozu::ui", "First frame presented",
             log::kv("ms_since_process_start", (ticks(now) - ticks(created)) / 10000));
  }
}

void MainWindow::paint() {
  const win32::PaintDc dc(hwnd_);
  frame_.present(dc.get());
}

void MainWindow::run() {
  thread_.assert_here();
  // The client in front at start is lit before any focus change.
  auto [state, startup] = new_app(config_, bus_, windows_->foreground_process());
  state.reload_hotkeys = reload_hotkeys_;
  state.read_elevation = [windows = windows_](WindowId id) { return windows->client_elevation(id); };
  state.read_start_with_windows = read_start_with_windows;
  app_ = std::make_unique<shell::Application<TarvoRozuApp>>(runtime_, *this, waker_, std::move(state));
  app_->start(std::move(startup));
  report_work_area();  // the rows the tabs take on this monitor

  bool running = true;
  while (running) {
    // Frames due while the paints are held wait for the hold's end; input
    // still gets its frames, unpainted.
    const auto now = PaintHold::Clock::now();
    const bool waiting = paint_hold_.held(now) && (frames_ > 0 || paint_hold_.pending());
    const DWORD timeout = waiting ? paint_hold_.remaining_ms(now) : frames_ > 0 ? 0 : INFINITE;
    HANDLE wake = waker_->handle();
    MsgWaitForMultipleObjectsEx(1, &wake, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    MSG msg;
    // Hook reports are handled inside PeekMessage: with the hook latency
    // traced, a call that holds the thread longer than a frame is logged.
    PeekTimer peek;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      peek.returned();
      if (msg.message == WM_QUIT) {
        running = false;
        break;
      }
      // Its timestamp against the next "Frame presented" times the answer to an input.
      if (msg.hwnd == hwnd_ && is_input_message(msg.message)) {
        TZ_TRACE("tarvo_rozu::ui", "Input message", log::kv("message", input_message_name(msg.message)),
                 log::kv("wparam", static_cast<std::uint64_t>(msg.wParam)));
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      // A timer's tick (the text cursor's blink comes as the system timer
      // message) needs one frame; anything else for the window a few, so hover
      // and press states settle.
      if (msg.message == WM_TIMER || msg.message == kSystemTimer) {
        frames_ = std::max(frames_, 1);
      } else if (msg.hwnd == hwnd_ && msg.message != shell_hook_message_) {
        // The shell's notices come for every window of the desktop; one that
        // changes the state gets its frames from the application.
        frames_ = std::max(frames_, kSettleFrames);
      }
      // The UI sees mouse buttons and keys as state read once per frame: a
      // press and its release that arrive together would cancel out, so each
      // change (and each character, to keep its order with the keys) gets a
      // frame of its own.
      if (is_input_message(msg.message) && IsWindow(hwnd_)) render_frame();
      peek.calling();
    }
    if (running) peek.returned();
    if (!running) break;
    if (app_->process()) frames_ = std::max(frames_, kSettleFrames);
    if (tray_) tray_->set_clients(app_->state().instances.size());
    const auto after = PaintHold::Clock::now();
    if (paint_hold_.held(after)) continue;
    if (paint_hold_.take_pending(after)) frames_ = std::max(frames_, 1);
    if (frames_ > 0 && IsWindow(hwnd_)) {
      render_frame();
      --frames_;
    }
  }
  app_->stop();
}

void MainWindow::destroy() {
  tray_.reset();
  if (connect_bar_ && hwnd_) connect_bar_(BarSignals{});  // the hotkey thread stops posting here
  if (hwnd_) {
    windows_->on_switch_refused({});
    apply_shell_hook(false);
  }
  if (app_) app_->stop();
  tooltip_.destroy();  // before its owner
  if (imgui_ready_) {
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    imgui_ready_ = false;
  }
  window_.reset();
  hwnd_ = nullptr;
  app_.reset();
}

}  // namespace

void show_running_bar() {
  const UINT message = RegisterWindowMessageW(kShowBarMessage);
  HWND running = FindWindowW(kClassName, nullptr);
  if (message == 0 || running == nullptr) return;
  // Posted, not sent: a busy or hung bar never holds up this copy's exit.
  PostMessageW(running, message, 0, 0);
}

void show_ui_failure(const std::string& reason) {
  const std::wstring text = win32::to_wide("Tarvo Zozu could not open its window.\n\n" + reason);
  MessageBoxW(nullptr, text.c_str(), kTitle, MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

std::expected<void, std::string> run_ui(std::shared_ptr<WindowBus> bus, rt::Runtime& runtime,
                                        std::shared_ptr<WindowSystem> windows, ConfigStore& config,
                                        HotkeyReloadFn reload_hotkeys, std::function<void(BarSignals)> connect_bar,
                                        std::function<void(bool)> pause_hotkeys,
                                        std::function<void(bool)> set_bar_hidden) {
  // The window shows the icon: it goes after the window.
  const win32::UniqueIcon icon = load_icon();
  MainWindow window(runtime, std::move(bus), std::move(windows), config, std::move(reload_hotkeys),
                    std::move(connect_bar), std::move(pause_hotkeys), std::move(set_bar_hidden));
  if (auto created = window.create(icon.get()); !created) return created;
  window.run();
  return {};
}

}  // namespace tarvo
