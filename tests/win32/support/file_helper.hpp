// Test support under Wine: runs tools/file_helper (file_helper.exe beside the
// test executable) as a second process. It signals through event handles that
// it inherits; the test ends it with TerminateProcess when it is done with it.
//
//   auto held = make_event();
//   auto helper = FileHelper::start({L"hold", file.wstring(), L"none", handle_arg(held)});
//   ASSERT_TRUE(helper) << helper.error();
//   ASSERT_EQ(WaitForSingleObject(held.get(), 10000), WAIT_OBJECT_0);
#pragma once

#include <windows.h>

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/win32/handle.hpp"

namespace tarvo::testing {

// An unnamed, inheritable event, not signalled.
win32::UniqueHandle make_event(bool manual_reset = false);
// The handle's value as the helper reads it from its command line.
std::wstring handle_arg(const win32::UniqueHandle& handle);

class FileHelper {
 public:
  static std::expected<std::unique_ptr<FileHelper>, std::string> start(const std::vector<std::wstring>& args);
  ~FileHelper();  // kills the helper if it still runs
  FileHelper(const FileHelper&) = delete;
  FileHelper& operator=(const FileHelper&) = delete;

  HANDLE process() const { return process_.get(); }
  // Waits for the helper to end by itself; its exit status, or nothing on timeout.
  std::optional<DWORD> wait(DWORD timeout_ms);
  // Ends it at once (TerminateProcess) and waits until it is gone.
  void kill();

 private:
  FileHelper() = default;
  win32::UniqueHandle process_;
};

}  // namespace tarvo::testing
