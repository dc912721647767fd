#include "views/win32/tray_icon_win32.hpp"

#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <windowsx.h>

#include <cwchar>
#include <iterator>

#include "log/logging.hpp"
#include "models/config.hpp"
#include "os/win32/text.hpp"
#include "system/start_with_windows.hpp"
#include "views/tray_menu.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kTrayIconWin32Target = "tarvo_rozu::ui";
constexpr wchar_t kTrayClassName[] = L"TarvoZozuTray";
constexpr UINT kIconId = 1;
// The icon's notices to its window.
constexpr UINT kTrayCallback = WM_APP + 1;

NOTIFYICONDATAW icon_data(HWND owner) {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = owner;
  data.uID = kIconId;
  return data;
}

void put_tip(NOTIFYICONDATAW& data, std::size_t clients) {
  const std::wstring tip = win32::to_wide(tray_tip(clients));
  // szTip holds 128 characters with its terminating null.
  wcsncpy_s(data.szTip, std::size(data.szTip), tip.c_str(), _TRUNCATE);
}

// The data folder (config.json and the logs) in the system's file browser.
void open_data_folder() {
  auto dir = config_dir();
  if (!dir) {
    TZ_ERROR(kTrayIconWin32Target, "Failed to open the data folder", log::kv("error", dir.error().message()));
    return;
  }
  // The shell may hand the folder to an extension that needs COM.
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const auto opened = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", dir->wstring().c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (SUCCEEDED(com)) CoUninitialize();
  if (opened <= 32) {
    TZ_ERROR(kTrayIconWin32Target, "Failed to open the data folder", log::kv("error", win32::os_error_diag(GetLastError())));
    return;
  }
  TZ_INFO(kTrayIconWin32Target, "Data folder opened");
}

}  // namespace

bool read_start_with_windows() {
  auto on = starts_with_windows();
  if (!on) {
    TZ_WARN(kTrayIconWin32Target, "Failed to read whether the program starts with Windows", log::kv("error", on.error()));
    return false;
  }
  return *on;
}

void apply_start_with_windows(bool on) {
  if (auto set = set_start_with_windows(on); !set) {
    TZ_ERROR(kTrayIconWin32Target, on ? "Failed to make the program start with Windows" : "Failed to stop the program starting with Windows",
             log::kv("error", set.error()));
    return;
  }
  TZ_INFO(kTrayIconWin32Target, on ? "The program starts with Windows" : "The program no longer starts with Windows");
}

TrayIcon::TrayIcon(HICON icon, std::size_t clients, TrayActions actions)
    : icon_(icon), clients_(clients), actions_(std::move(actions)) {}

std::expected<std::unique_ptr<TrayIcon>, std::string> TrayIcon::create(HICON icon, std::size_t clients,
                                                                       TrayActions actions) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = &TrayIcon::window_proc;
  wc.hInstance = instance;
  wc.lpszClassName = kTrayClassName;
  if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return std::unexpected("RegisterClassExW failed: " + win32::os_error_diag(GetLastError()));
  }
  std::unique_ptr<TrayIcon> tray(new TrayIcon(icon, clients, std::move(actions)));
  // Never shown; a top-level window (not a message-only one), so that the
  // shell's broadcast of "TaskbarCreated" reaches it.
  tray->window_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, kTrayClassName, L"Tarvo Zozu", WS_POPUP, 0, 0, 0, 0, nullptr,
                                      nullptr, instance, tray.get()));
  if (!tray->window_) return std::unexpected("CreateWindowExW failed: " + win32::os_error_diag(GetLastError()));
  tray->taskbar_created_ = RegisterWindowMessageW(L"TaskbarCreated");
  // A program run as administrator gets the shell's broadcast only when it lets it in.
  if (tray->taskbar_created_ != 0) {
    ChangeWindowMessageFilterEx(tray->hwnd_, tray->taskbar_created_, MSGFLT_ALLOW, nullptr);
  }
  // The shell may not run yet (a start with Windows): its "TaskbarCreated" adds the icon then.
  tray->add();
  const HWND owner = tray->hwnd_;
  tray->remove_at_exit_.emplace([owner] {
    NOTIFYICONDATAW data = icon_data(owner);
    Shell_NotifyIconW(NIM_DELETE, &data);
  });
  return tray;
}

TrayIcon::~TrayIcon() {
  remove_at_exit_.reset();
  remove();
  window_.reset();
}

void TrayIcon::set_clients(std::size_t clients) {
  if (clients == clients_) return;
  clients_ = clients;
  if (!added_) return;
  NOTIFYICONDATAW data = icon_data(hwnd_);
  data.uFlags = NIF_TIP | NIF_SHOWTIP;
  put_tip(data, clients_);
  const bool updated = Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
  TZ_DEBUG(kTrayIconWin32Target, "Notification-area tooltip updated", log::kv("clients", clients_), log::kv("ok", updated));
}

bool TrayIcon::add() {
  NOTIFYICONDATAW data = icon_data(hwnd_);
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_SHOWTIP;
  data.uCallbackMessage = kTrayCallback;
  data.hIcon = icon_;
  put_tip(data, clients_);
  added_ = Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
  if (!added_) {
    TZ_WARN(kTrayIconWin32Target, "Failed to add the notification-area icon; it comes when the shell starts");
    return false;
  }
  data.uVersion = NOTIFYICON_VERSION_4;
  version4_ = Shell_NotifyIconW(NIM_SETVERSION, &data) != FALSE;
  TZ_DEBUG(kTrayIconWin32Target, "Notification-area icon added", log::kv("version4", version4_));
  return true;
}

void TrayIcon::remove() {
  if (!added_ || !hwnd_) return;
  added_ = false;
  NOTIFYICONDATAW data = icon_data(hwnd_);
  const bool removed = Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
  TZ_DEBUG(kTrayIconWin32Target, "Notification-area icon removed", log::kv("ok", removed));
}

LRESULT CALLBACK TrayIcon::window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
    static_cast<TrayIcon*>(cs->lpCreateParams)->hwnd_ = hwnd;
  }
  auto* self = reinterpret_cast<TrayIcon*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (self && self->hwnd_ == hwnd) return self->handle(msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT TrayIcon::handle(UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == taskbar_created_ && msg != 0) {
    // The shell restarted: its icons are gone.
    TZ_DEBUG(kTrayIconWin32Target, "The shell restarted: the notification-area icon is added again");
    added_ = false;
    add();
    return 0;
  }
  if (msg == kTrayCallback) {
    if (version4_) {
      // The event in lParam's low word, the anchor's screen point in wParam.
      switch (LOWORD(lp)) {
        case NIN_SELECT:
        case NIN_KEYSELECT:
          if (actions_.show_bar) actions_.show_bar();
          break;
        case WM_CONTEXTMENU:
          show_menu(POINT{GET_X_LPARAM(wp), GET_Y_LPARAM(wp)});
          break;
        default:
          break;
      }
    } else {
      // The mouse message itself in lParam.
      switch (static_cast<UINT>(lp)) {
        case WM_LBUTTONUP:
          if (actions_.show_bar) actions_.show_bar();
          break;
        case WM_RBUTTONUP: {
          POINT at{};
          GetCursorPos(&at);
          show_menu(at);
          break;
        }
        default:
          break;
      }
    }
    return 0;
  }
  if (msg == WM_DESTROY) {
    remove();
    hwnd_ = nullptr;
    return 0;
  }
  return DefWindowProcW(hwnd_, msg, wp, lp);
}

void TrayIcon::show_menu(POINT at) {
  // A notice that comes while the menu is open (its loop dispatches them) opens no second one.
  if (in_menu_) return;
  in_menu_ = true;
  const bool starts = read_start_with_windows();
  win32::UniqueMenu menu(CreatePopupMenu());
  if (!menu) {
    in_menu_ = false;
    TZ_ERROR(kTrayIconWin32Target, "Failed to make the notification-area menu", log::kv("error", win32::os_error_diag(GetLastError())));
    return;
  }
  for (const TrayMenuItem& item : tray_menu(starts)) {
    if (item.separator_before) AppendMenuW(menu.get(), MF_SEPARATOR, 0, nullptr);
    const std::wstring text = win32::to_wide(item.text);
    AppendMenuW(menu.get(), MF_STRING | (item.checked ? MF_CHECKED : MF_UNCHECKED),
                static_cast<UINT_PTR>(item.command), text.c_str());
  }
  // The menu closes when the player clicks elsewhere only if its owner is in
  // front while it is open, and the shell's next notice comes only after a
  // message reaches the owner once the menu closed.
  SetForegroundWindow(hwnd_);
  TZ_DEBUG(kTrayIconWin32Target, "Notification-area menu opened", log::kv("starts_with_windows", starts));
  const UINT align = GetSystemMetrics(SM_MENUDROPALIGNMENT) != 0 ? TPM_RIGHTALIGN : TPM_LEFTALIGN;
  const auto chosen = static_cast<unsigned>(TrackPopupMenuEx(
      menu.get(), TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON | TPM_BOTTOMALIGN | align, at.x, at.y, hwnd_, nullptr));
  PostMessageW(hwnd_, WM_NULL, 0, 0);
  in_menu_ = false;
  if (chosen != 0) run(chosen);
}

void TrayIcon::run(unsigned command) {
  switch (static_cast<TrayCommand>(command)) {
    case TrayCommand::ToggleBar:
      TZ_DEBUG(kTrayIconWin32Target, "Menu: show or hide the bar");
      if (actions_.toggle_bar) actions_.toggle_bar();
      return;
    case TrayCommand::Settings:
      TZ_DEBUG(kTrayIconWin32Target, "Menu: settings");
      if (actions_.open_settings) actions_.open_settings();
      return;
    case TrayCommand::OpenDataFolder:
      open_data_folder();
      return;
    case TrayCommand::StartWithWindows:
      // The opposite of the truth read now (the menu showed it as it opened).
      apply_start_with_windows(!read_start_with_windows());
      return;
    case TrayCommand::Exit:
      TZ_INFO(kTrayIconWin32Target, "Exit chosen in the notification-area menu");
      if (actions_.exit) actions_.exit();
      return;
  }
  TZ_DEBUG(kTrayIconWin32Target, "Unknown notification-area menu command", log::kv("command", command));
}

}  // namespace tarvo
