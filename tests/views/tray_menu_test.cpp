// The notification-area icon's tooltip and menu.
#include "views/tray_menu.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Builds the menu once per flag value: texts and order must match in both, and only the check mark
// may differ.
TEST(TrayMenu, TheItemsInOrderWithTheRegistrysCheckMark) {
  for (const bool on : {false, true}) {
    const std::vector<TrayMenuItem> menu = tray_menu(on);
    std::vector<std::string> texts;
    for (const TrayMenuItem& item : menu) {
      texts.push_back(item.text);
      // With the flag off the right side is false for each item, so a mark anywhere fails.
      EXPECT_EQ(item.checked, on && item.command == TrayCommand::StartWithWindows) << item.text;
      EXPECT_NE(static_cast<unsigned>(item.command), 0u) << item.text;
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Mostrar/ocultar barra", "Ajustes…", "Abrir carpeta de registros",
                                               "Iniciar con Windows", "Salir"}));
    EXPECT_TRUE(menu.back().separator_before);
  }
}

TEST(TrayMenu, TheTipNamesTheVersionAndTheClients) {
  // Zero has its own wording and one takes the singular; 30 stands for the plural.
  EXPECT_EQ(tray_tip(0), "Tarvo Zozu 2.0.0\nsin clientes");
  EXPECT_EQ(tray_tip(1), "Tarvo Zozu 2.0.0\n1 cliente");
  EXPECT_EQ(tray_tip(30), "Tarvo Zozu 2.0.0\n30 clientes");
}

}  // namespace
}  // namespace tarvo
