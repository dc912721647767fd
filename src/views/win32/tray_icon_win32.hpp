// The notification-area icon and its menu, and the Run value as the
// interface sees it. Everything here runs on the interface's thread.
#pragma once

#include <windows.h>

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/win32/handle.hpp"
#include "log/locks.hpp"

namespace tarvo {

// Whether the program starts with Windows (the Run value names it), read
// from the registry at each call; a registry that cannot be read reads false
// (logged).
bool read_start_with_windows();

// Writes (on) or deletes (off) the Run value; the outcome is logged.
void apply_start_with_windows(bool on);

// What the icon's clicks and menu ask of the bar's window.
struct TrayActions {
  std::function<void()> show_bar;        // a left click: shown, whatever hid it
  std::function<void()> toggle_bar;      // "Mostrar/ocultar barra"
  std::function<void()> open_settings;   // "Ajustes…"
  std::function<void()> exit;            // "Salir"
};

// The icon, owned: added when made, removed when it goes and before the
// process ends early (exit_process), added again when the shell restarts.
// It answers through a hidden window of its own (a top-level one, which the
// shell's "TaskbarCreated" reaches), so the bar's own window keeps its focus
// rules. No thread, no timer.
class TrayIcon {
 public:
  // `icon` is the caller's and outlives this.
  static std::expected<std::unique_ptr<TrayIcon>, std::string> create(HICON icon, std::size_t clients,
                                                                      TrayActions actions);
  ~TrayIcon();
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;

  // The tooltip's number of clients; the icon changes only when it differs.
  void set_clients(std::size_t clients);

 private:
  TrayIcon(HICON icon, std::size_t clients, TrayActions actions);
  static LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT handle(UINT msg, WPARAM wp, LPARAM lp);
  bool add();
  void remove();
  void show_menu(POINT at);
  void run(unsigned command);

  HICON icon_ = nullptr;
  std::size_t clients_ = 0;
  TrayActions actions_;
  win32::UniqueWindow window_;
  HWND hwnd_ = nullptr;
  UINT taskbar_created_ = 0;
  bool added_ = false;
  bool version4_ = false;  // the shell took NOTIFYICON_VERSION_4
  bool in_menu_ = false;
  std::optional<BeforeExit> remove_at_exit_;
};

}  // namespace tarvo
