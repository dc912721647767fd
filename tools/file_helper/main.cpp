// file_helper.exe: a second process for the tests of the configuration file and
// the log file. Signals travel through event handles the test lets it inherit
// (given as decimal handle values).
//   file_helper hold <path> <none|delete> <held-event>
//       opens the file sharing nothing (or only deletion, so that it can be
//       renamed over), signals, and keeps it open until it is ended
//   file_helper save-loop <ready-event> <config-file>...
//       reads the configurations, signals, then saves them in turn with
//       save_config, without end, until it is ended
//   file_helper log <log-dir> <start-event> <tag> <count>
//       waits for the start signal, then writes <count> INFO lines
//       "<tag> line <i>" through the program's logging into <log-dir>
// Exit status 0 on success, 1 when something failed, 2 on bad arguments.
#include <windows.h>

#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "log/logging.hpp"
#include "models/config.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"

namespace {

using tarvo::win32::UniqueHandle;

HANDLE handle_arg(const wchar_t* text) {
  return reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(std::wcstoull(text, nullptr, 10)));
}

std::string read_all(const std::filesystem::path& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  std::string text;
  if (!file) return text;
  char buffer[65536];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

int hold(const wchar_t* path, DWORD share, HANDLE held) {
  UniqueHandle file(CreateFileW(path, GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return 1;
  SetEvent(held);
  Sleep(INFINITE);
  return 0;
}

int save_loop(HANDLE ready, int count, wchar_t** files) {
  std::vector<tarvo::Config> configs;
  for (int i = 0; i < count; ++i) {
    auto parsed = tarvo::parse_config(read_all(files[i]));
    if (!parsed) return 1;
    configs.push_back(std::move(*parsed));
  }
  if (configs.empty()) return 2;
  SetEvent(ready);
  for (std::size_t i = 0;; ++i) (void)tarvo::save_config(configs[i % configs.size()]);
}

int log_lines(const wchar_t* dir, HANDLE start, const std::string& tag, int count) {
  tarvo::log::Settings settings;
  settings.directory = dir;
  settings.log_var = "info";
  settings.color = false;
  tarvo::log::LogGuard guard = tarvo::log::init_logging(settings);
  if (WaitForSingleObject(start, 30000) != WAIT_OBJECT_0) return 1;
  for (int i = 0; i < count; ++i) {
    TZ_INFO("tarvo_rozu::startup", "{} line {}", tag, i);
    if (i % 16 == 15) Sleep(0);  // many small batches, so both processes append often
  }
  return guard.end() ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring verb = argv[1];
  if (verb == L"hold" && argc == 5) {
    return hold(argv[2], std::wstring(argv[3]) == L"delete" ? FILE_SHARE_DELETE : 0, handle_arg(argv[4]));
  }
  if (verb == L"save-loop" && argc >= 4) return save_loop(handle_arg(argv[2]), argc - 3, argv + 3);
  if (verb == L"log" && argc == 6) {
    return log_lines(argv[2], handle_arg(argv[3]), tarvo::win32::to_utf8(argv[4]), _wtoi(argv[5]));
  }
  return 2;
}
