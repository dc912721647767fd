// The configuration file on Windows: where it lands, a save that cannot
// replace a read-only config.json, and a file another program holds open.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include <gtest/gtest.h>

#include "models/config.hpp"
#include "support/log_capture.hpp"
#include "os/win32/text.hpp"
#include "win32/support/config_file.hpp"
#include "win32/support/file_helper.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using testing::slurp;
using WindowsConfigFile = testing::UserConfigFile;

// config_dir() has to agree with the fixture's dir_, since the other tests read and write through
// the fixture's paths while the code under test finds the folder itself.
TEST_F(WindowsConfigFile, LandsInTheLocalApplicationDataFolder) {
  auto dir = config_dir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, dir_);
  EXPECT_NE(dir_.wstring().find(L"AppData\\Local"), std::wstring::npos) << dir_.string();

  const Config defaults = parse_config(DEFAULT_CONFIG).value();
  ASSERT_TRUE(save_config(defaults));
  EXPECT_EQ(slurp(file_), write_config(defaults));
  EXPECT_FALSE(fs::exists(tmp_));
}

// Wine's ntdll exports wine_get_version and the Windows one does not. GetModuleHandleW is enough
// because ntdll is already loaded in each Win32 process.
bool under_wine() { return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST_F(WindowsConfigFile, LockedConfigMakesTheSaveFailAndKeepsTheTemporaryFile) {
  Config first = parse_config(DEFAULT_CONFIG).value();
  ASSERT_TRUE(save_config(first));
  // Another program holds config.json open without delete sharing.
  HANDLE other = CreateFileW(file_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);

  Config second = first;
  // The changed x makes the two texts differ, so the checks below can tell which save each file
  // holds.
  second.x = 42;
  auto saved = save_config(second);
  // Closed before the assertions, because a failing ASSERT returns at once and would leave
  // config.json locked.
  CloseHandle(other);
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AppErrorKind::Io);
  EXPECT_GT(saved.error().message().size(), std::string("IO error: ").size()) << saved.error().message();
  EXPECT_EQ(slurp(tmp_), write_config(second));
  EXPECT_EQ(slurp(file_), write_config(first));
}

TEST_F(WindowsConfigFile, ReadOnlyConfigMakesTheSaveFailAndKeepsTheTemporaryFile) {
  Config first = parse_config(DEFAULT_CONFIG).value();
  ASSERT_TRUE(save_config(first));
  // Set only after the first save, so that the second is the one that has to replace a read-only
  // file.
  ASSERT_TRUE(SetFileAttributesW(file_.c_str(), FILE_ATTRIBUTE_READONLY));

  Config second = first;
  second.x = 42;
  auto saved = save_config(second);
  // Only a save that succeeded under Wine is skipped; on Windows the same success goes on to fail
  // the next assertion.
  if (saved && under_wine()) GTEST_SKIP() << "Wine replaces a read-only file on rename";
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AppErrorKind::Io);
  EXPECT_GT(saved.error().message().size(), std::string("IO error: ").size()) << saved.error().message();
  EXPECT_EQ(slurp(tmp_), write_config(second));
  EXPECT_EQ(slurp(file_), write_config(first));
}

TEST_F(WindowsConfigFile, CorruptedFileIsCopiedToABackup) {
  // No save has run in this test, so the folder may be missing, and ofstream does not create one.
  fs::create_directories(dir_);
  std::ofstream(file_, std::ios::binary | std::ios::trunc) << R"({"hot_keys": [], "rozu_order": []})";
  testing::LogCapture logs;
  std::optional<ConfigDamage> damage;
  EXPECT_EQ(load_config(&damage), parse_config(DEFAULT_CONFIG).value());
  EXPECT_TRUE(logs.has(log::Level::Warn, "tarvo_rozu::config",
                       "Config file corrupted, using defaults: missing key \"accounts\" at line 1, column 34"));
  ASSERT_TRUE(damage);
  // The text is 34 characters long, so column 34 is its closing brace, where the object ends
  // without accounts.
  EXPECT_EQ((std::pair{damage->line, damage->column}), (std::pair<std::size_t, std::size_t>{1, 34}));

  // The copy this load made (the folder may hold older ones).
  ASSERT_TRUE(damage->backup.starts_with("config.json.bak.")) << damage->backup;
  const fs::path backup = dir_ / damage->backup;
  EXPECT_EQ(slurp(backup), R"({"hot_keys": [], "rozu_order": []})");
  EXPECT_TRUE(logs.has(log::Level::Info, "tarvo_rozu::config", "Corrupted config backed up to " + backup.string()));
  fs::remove(backup);
  // Unlike a file that cannot be read, a corrupted one is replaced by the defaults during the
  // load.
  EXPECT_EQ(slurp(file_), write_config(parse_config(DEFAULT_CONFIG).value()));
}

// Another program holds config.json open without read sharing: the file is
// there, only not readable now. It is neither replaced nor backed up; the
// defaults serve this run. With delete sharing the file could even be renamed
// over, which is how it used to be lost.
class HeldConfigFile : public WindowsConfigFile, public ::testing::WithParamInterface<const wchar_t*> {};

TEST_P(HeldConfigFile, IsLeftAsItIsAndTheDefaultUsed) {
  Config mine = parse_config(DEFAULT_CONFIG).value();
  mine.x = 321;
  mine.rozu_order = {"Kiwi"};
  ASSERT_TRUE(save_config(mine));

  auto held = testing::make_event();
  auto helper = testing::FileHelper::start({L"hold", file_.wstring(), GetParam(), testing::handle_arg(held)});
  ASSERT_TRUE(helper) << helper.error();
  // The helper signals once it holds the file; loading earlier could read it before the lock
  // exists.
  ASSERT_EQ(WaitForSingleObject(held.get(), 20000), WAIT_OBJECT_0);

  testing::LogCapture logs;
  // The saved configuration differs from the defaults in x and rozu_order, so a load that got
  // through to the file would show here.
  EXPECT_EQ(load_config(), parse_config(DEFAULT_CONFIG).value());
  (*helper)->kill();

  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, log::Level::Warn);
  EXPECT_EQ(records[0].target, "tarvo_rozu::config");
  EXPECT_EQ(records[0].message, "Could not read config file, using defaults and leaving the file as it is: " +
                                    win32::os_error_message(ERROR_SHARING_VIOLATION));
  // Readable again only because the helper was killed; while it held the file, this read would
  // meet the same sharing violation.
  EXPECT_EQ(slurp(file_), write_config(mine));
  EXPECT_FALSE(fs::exists(tmp_));
  for (const auto& entry : fs::directory_iterator(dir_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("config.json.bak.")) << entry.path().string();
  }
}

// Compared as wstring because == on the two pointers would compare addresses. The names are plain
// letters, as GoogleTest allows no spaces or dashes in them.
INSTANTIATE_TEST_SUITE_P(Sharing, HeldConfigFile, ::testing::Values(L"none", L"delete"),
                         [](const auto& info) { return std::wstring(info.param) == L"none" ? "Nothing" : "DeleteOnly"; });

}  // namespace
}  // namespace tarvo
