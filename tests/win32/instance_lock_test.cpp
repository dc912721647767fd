// The single-instance lock file. Each test points TMP and TEMP at a folder of
// its own, so a real instance running on the same desktop is never disturbed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "system/window_system.hpp"
#include "win32/support/clients.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

class ScopedEnv {
 public:
  ScopedEnv(const wchar_t* name, const std::wstring& value) : name_(name) {
    wchar_t old[32768];
    const DWORD n = GetEnvironmentVariableW(name, old, 32768);
    if (n > 0 && n < 32768) old_ = std::wstring(old, n);
    SetEnvironmentVariableW(name, value.c_str());
  }
  ~ScopedEnv() { SetEnvironmentVariableW(name_, old_ ? old_->c_str() : nullptr); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const wchar_t* name_;
  std::optional<std::wstring> old_;
};

class InstanceLockTest : public ::testing::Test {
 protected:
  // The temporary directory the lock looks in (trailing backslash as the system gives it).
  void use_temp_dir(const fs::path& dir) {
    const std::wstring value = dir.wstring() + L"\\";
    tmp_.emplace(L"TMP", value);
    temp_.emplace(L"TEMP", value);
  }
  fs::path lock_path() const { return dir_.path() / "tarvo_rozu.lock"; }

  testing::TempDir dir_;
  std::optional<ScopedEnv> tmp_, temp_;
  std::shared_ptr<WindowSystem> system_ = make_win32_window_system();
};

TEST_F(InstanceLockTest, SecondOpenerIsRefusedUntilTheFirstLetsGo) {
  use_temp_dir(dir_.path());
  auto first = system_->acquire_instance_lock();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_TRUE(fs::exists(lock_path()));

  // Another holder (another instance of the window system, as a second
  // program would have) is refused without waiting, and the first keeps it.
  auto other_system = make_win32_window_system();
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto second = other_system->acquire_instance_lock();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().kind, AppErrorKind::AlreadyRunning);
    EXPECT_EQ(second.error().message(), "Application already running");
  }

  first->reset();
  auto third = other_system->acquire_instance_lock();
  ASSERT_TRUE(third) << third.error().message();
  third->reset();
  EXPECT_TRUE(fs::exists(lock_path())) << "the lock file is never deleted";
}

TEST_F(InstanceLockTest, LeftoverFileIsReusedAndEmptied) {
  use_temp_dir(dir_.path());
  std::ofstream(lock_path()) << "left over from an earlier run";
  ASSERT_GT(fs::file_size(lock_path()), 0u);

  auto lock = system_->acquire_instance_lock();
  ASSERT_TRUE(lock) << lock.error().message();
  EXPECT_EQ(fs::file_size(lock_path()), 0u);
}

TEST_F(InstanceLockTest, MissingTempDirectoryIsAnIoError) {
  use_temp_dir(dir_.path() / "does-not-exist");
  auto lock = system_->acquire_instance_lock();
  ASSERT_FALSE(lock);
  EXPECT_EQ(lock.error().kind, AppErrorKind::Io);
  EXPECT_TRUE(lock.error().message().starts_with("IO error: ")) << lock.error().message();
  EXPECT_NE(lock.error().message().find("(os error 3)"), std::string::npos) << lock.error().message();
}

}  // namespace
}  // namespace tarvo
