/*
 * Runs a second executable as a child process and ends it with its owner. Tests create events with
 * make_event() and pass them as text through handle_arg(); start() lets the child inherit them, so
 * the events must exist before it starts. process_ stays open after the child ends, which lets
 * wait() read its status later.
 */
#include "win32/support/file_helper.hpp"

#include <fmt/format.h>

#include "os/win32/text.hpp"

namespace tarvo::testing {

namespace {

std::wstring helper_path() {
  wchar_t self[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  // Keeps the trailing separator: "Z:\t\tests.exe" becomes "Z:\t\".
  path.erase(path.find_last_of(L"\\/") + 1);
  return path + L"file_helper.exe";
}

}  // namespace

win32::UniqueHandle make_event(bool manual_reset) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  return win32::UniqueHandle(CreateEventW(&inherit, manual_reset, FALSE, nullptr));
}

std::wstring handle_arg(const win32::UniqueHandle& handle) {
  // An inherited handle has the same value in the child, so its decimal number is enough.
  return std::to_wstring(reinterpret_cast<UINT_PTR>(handle.get()));
}

std::expected<std::unique_ptr<FileHelper>, std::string> FileHelper::start(const std::vector<std::wstring>& args) {
  const std::wstring exe = helper_path();
  std::wstring cmdline = L"\"" + exe + L"\"";
  for (const auto& a : args) cmdline += L" \"" + a + L"\"";
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcessW(exe.c_str(), cmdline.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    return std::unexpected(fmt::format("CreateProcessW({}) failed: {}", win32::to_utf8(exe),
                                       win32::os_error_text(GetLastError())));
  }
  CloseHandle(pi.hThread);
  std::unique_ptr<FileHelper> helper(new FileHelper());
  helper->process_.reset(pi.hProcess);
  return helper;
}

FileHelper::~FileHelper() { kill(); }

std::optional<DWORD> FileHelper::wait(DWORD timeout_ms) {
  if (WaitForSingleObject(process_.get(), timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD status = 0;
  GetExitCodeProcess(process_.get(), &status);
  return status;
}

void FileHelper::kill() {
  if (!process_) return;
  // A helper that ended by itself keeps its own exit status; one ended here reports 9.
  if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
    TerminateProcess(process_.get(), 9);
    WaitForSingleObject(process_.get(), 10000);
  }
}

}  // namespace tarvo::testing
