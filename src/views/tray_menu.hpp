// What the notification-area icon shows: its tooltip and its menu, as plain
// data for the Win32 side to build.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tarvo {

// The menu's commands; their values are the menu items' identifiers (never 0,
// which TrackPopupMenu returns for no choice).
enum class TrayCommand : unsigned {
  ToggleBar = 1,
  Settings,
  OpenDataFolder,
  StartWithWindows,
  Exit,
};

struct TrayMenuItem {
  TrayCommand command = TrayCommand::ToggleBar;
  std::string text;  // UTF-8
  bool checked = false;
  bool separator_before = false;
  friend bool operator==(const TrayMenuItem&, const TrayMenuItem&) = default;
};

// The menu, top to bottom; "Iniciar con Windows" carries the check mark when
// the program starts with Windows (read from the registry as the menu opens).
std::vector<TrayMenuItem> tray_menu(bool starts_with_windows);

// The icon's tooltip: the program and its version, and the number of clients.
std::string tray_tip(std::size_t clients);

}  // namespace tarvo
