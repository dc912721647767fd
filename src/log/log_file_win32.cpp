#include <windows.h>

#include "log/log_file.hpp"
#include "base/win32/handle.hpp"

namespace tarvo::log {

// Opened with FILE_APPEND_DATA and without FILE_WRITE_DATA. Wine implements an
// append-only write as a seek and a write (the size, then a write there), so
// each write also holds a byte-range lock far beyond any log's end: two
// instances of the program take turns, and readers are never blocked.
struct AppendFile::Native {
  win32::UniqueHandle file;
};

AppendFile::AppendFile() = default;
AppendFile::~AppendFile() = default;

void AppendFile::open(const std::filesystem::path& path) {
  close();
  // Reading rights only for the lock below; writing is append-only.
  win32::UniqueHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file) file_ = std::make_unique<Native>(std::move(file));
}

void AppendFile::write(std::string_view data) {
  if (data.empty() || !file_) return;
  const HANDLE file = file_->file.get();
  OVERLAPPED turn{};
  turn.Offset = 0xFFFFFFFEu;
  turn.OffsetHigh = 0x7FFFFFFFu;
  const bool locked = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  while (!data.empty()) {
    const DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!WriteFile(file, data.data(), chunk, &written, nullptr) || written == 0) break;
    data.remove_prefix(written);
  }
  if (locked) UnlockFileEx(file, 0, 1, 0, &turn);
}

void AppendFile::close() { file_.reset(); }

}  // namespace tarvo::log
