// A save killed at any moment never breaks config.json: a helper process saves
// configurations in a loop and is ended with TerminateProcess at a random
// moment; after each kill the file holds exactly one of those configurations.
// TARVO_KILL_ROUNDS sets the number of kills (50 by default; scripts/kill-test
// runs a long round).
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "models/config.hpp"
#include "win32/support/clients.hpp"
#include "win32/support/config_file.hpp"
#include "win32/support/file_helper.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using testing::slurp;

int rounds() {
  const char* value = std::getenv("TARVO_KILL_ROUNDS");
  const int n = value != nullptr ? std::atoi(value) : 0;
  return n > 0 ? n : 50;
}

// Three configurations of very different sizes: the largest takes long enough
// to write that most kills land inside a save.
std::vector<Config> candidates() {
  Config small = parse_config(DEFAULT_CONFIG).value();
  Config medium = small;
  medium.x = -40;
  medium.y = 1000;
  for (int i = 0; i < 40; ++i) {
    medium.rozu_order.push_back("Character " + std::to_string(i));
    medium.character_colors["Character " + std::to_string(i)] = static_cast<std::uint8_t>(i % 11);
  }
  Config large = medium;
  large.accounts = 30;
  for (int i = 0; i < 4000; ++i) large.rozu_order.push_back("A rather long character name, number " + std::to_string(i));
  return {small, medium, large};
}

using KilledSave = testing::UserConfigFile;

TEST_F(KilledSave, LeavesExactlyOneOfTheSavedConfigurations) {
  const std::vector<Config> configs = candidates();
  std::vector<std::string> texts;
  testing::TempDir inputs;
  std::vector<std::wstring> args{L"save-loop", L""};
  for (std::size_t i = 0; i < configs.size(); ++i) {
    texts.push_back(write_config(configs[i]));
    const fs::path input = inputs.path() / ("config" + std::to_string(i) + ".json");
    std::ofstream(input, std::ios::binary | std::ios::trunc) << texts.back();
    args.push_back(input.wstring());
  }
  ASSERT_TRUE(save_config(configs[0]));

  const auto seed = static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delay_ms(0, 30);
  const int kills = rounds();
  int inside_a_save = 0;
  for (int round = 0; round < kills; ++round) {
    DeleteFileW(tmp_.c_str());
    auto ready = testing::make_event();
    args[1] = testing::handle_arg(ready);
    auto helper = testing::FileHelper::start(args);
    ASSERT_TRUE(helper) << helper.error();
    ASSERT_EQ(WaitForSingleObject(ready.get(), 20000), WAIT_OBJECT_0) << "round " << round;
    Sleep(static_cast<DWORD>(delay_ms(random)));
    (*helper)->kill();

    if (fs::exists(tmp_)) ++inside_a_save;  // killed between creating and renaming the temporary file
    const auto text = slurp(file_);
    ASSERT_TRUE(text) << "round " << round << ", seed " << seed;
    ASSERT_NE(std::find(texts.begin(), texts.end(), *text), texts.end())
        << "round " << round << ", seed " << seed << ": config.json holds " << text->size() << " bytes";
  }
  std::printf("%d kills, %d inside a save, seed %u\n", kills, inside_a_save, seed);
  RecordProperty("kills", kills);
  RecordProperty("inside_a_save", inside_a_save);
  EXPECT_GT(inside_a_save, 0) << "no kill landed inside a save";
}

}  // namespace
}  // namespace tarvo
