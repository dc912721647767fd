/*
 * Supplies the notification-area icon's menu entries and its tooltip text as plain values built
 * anew on each call.
 */
#include "views/tray_menu.hpp"

#include <fmt/format.h>

namespace tarvo {

std::vector<TrayMenuItem> tray_menu(bool starts_with_windows) {
  // Vector order is display order; only the start-with-Windows entry can carry a check mark.
  return {
      {TrayCommand::ToggleBar, "Mostrar/ocultar barra"},
      {TrayCommand::Settings, "Ajustes…"},
      {TrayCommand::OpenDataFolder, "Abrir carpeta de registros"},
      {TrayCommand::StartWithWindows, "Iniciar con Windows", starts_with_windows, /*separator_before=*/true},
      {TrayCommand::Exit, "Salir", false, /*separator_before=*/true},
  };
}

std::string tray_tip(std::size_t clients) {
  // Singular needs its own case: 0 gives "sin clientes", 1 "1 cliente", 3 "3 clientes".
  const std::string count = clients == 0   ? std::string("sin clientes")
                            : clients == 1 ? std::string("1 cliente")
                                           : fmt::format("{} clientes", clients);
  return fmt::format("Tarvo Zozu {}\n{}", TARVO_VERSION, count);
}

}  // namespace tarvo
