#include <gtest/gtest.h>

#include "models/game_client.hpp"

namespace tarvo {
namespace {

TEST(GameClientRule, TheExecutablesFileNameDecidesInAnyLetterCase) {
  struct Case {
    const char* path;
    bool game;
  };
  const Case cases[] = {
      {"C:\\Games\\Tarvo\\Tarvo.exe", true},
      {"C:\\Games\\Tarvo\\TARVO.EXE", true},
      {"C:\\Games\\Tarvo\\tarvo.exe", true},
      {"C:\\Games\\Tarvo\\tArVo.ExE", true},
      {"Z:/home/player/Games/Tarvo.exe", true},          // a Wine path written with slashes
      {"Z:\\home\\player/mixed\\Tarvo.exe", true},
      {"\\\\?\\C:\\Very\\Long\\Path\\Tarvo.exe", true},  // long-path prefix
      {"\\Device\\HarddiskVolume3\\Games\\Tarvo.exe", true},
      {"Tarvo.exe", true},                               // a bare file name
      {"C:\\Games\\NotTarvo.exe", false},
      {"C:\\Games\\NotTarvo.exe.bak", false},
      {"C:\\Games\\Tarvo.exe.bak", false},
      {"C:\\Games\\Tarvo.exe\\launcher.exe", false},  // only a folder is named so
      {"D:\\Tarvo.exe.old\\launcher.exe", false},
      {"C:\\Games\\Tarvo.exe ", false},
      {"C:\\Games\\Tarvo.ex", false},
      {"C:\\Games\\Tarvo", false},
      {"C:\\Program Files\\Browser\\browser.exe", false},
      {"C:\\Games\\Tarvo.exe\\", false},  // ends in a separator: no file name
      {"C:\\Games\\T\xC3\xA1rvo.exe", false},   // an accented letter is another name
      {"C:\\Games\\Tarv\xD0\xBE.exe", false},  // so is a Cyrillic o that looks like the Latin one
      {"Desconocido", false},                   // what an unreadable process is called
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_game_image_path(c.path), c.game) << c.path;
}

}  // namespace
}  // namespace tarvo
