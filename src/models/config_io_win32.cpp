/*
 * Does the configuration's file work with Win32 handles, reporting failures as the system's
 * messages. Both writers open through the same helper and push the text through a loop that ends
 * with a flush. The replacing writer then moves the temporary file over the target while its
 * handle is still open, which depends on the sharing flags given at opening.
 */
#include <windows.h>

#include <string>

#include "models/config_io.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"

namespace tarvo::config_io {
namespace {

using win32::UniqueHandle;

// Call this straight after the failing call, because another API call may overwrite the thread's
// last error.
std::string last_error_message() { return win32::os_error_message(GetLastError()); }

// Writes the whole text, repeating short writes; a write that accepts no bytes
// is an error. Then flushes the file to disk.
std::expected<void, std::string> write_all_and_flush(HANDLE file, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // WriteFile takes a 32-bit length, so larger texts go in pieces of at most 0x40000000 bytes. A
    // text of 0x60000000 bytes takes two rounds when no write is short.
    const DWORD chunk = left > 0x40000000u ? 0x40000000u : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr)) return std::unexpected(last_error_message());
    if (written == 0) return std::unexpected(win32::os_error_message(ERROR_WRITE_FAULT));
    data += written;
    left -= written;
  }
  if (!FlushFileBuffers(file)) return std::unexpected(last_error_message());
  return {};
}

UniqueHandle create_for_writing(const std::filesystem::path& path) {
  // FILE_SHARE_DELETE is what allows write_and_replace to rename the file while this handle is
  // open. CREATE_ALWAYS empties an existing file at once.
  return UniqueHandle(CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

}  // namespace

bool exists(const std::filesystem::path& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::expected<void, std::string> create_directories(const std::filesystem::path& path) {
  // The namespace is spelled out because a path argument also brings in std::filesystem's
  // functions of the same name, which would make the call ambiguous.
  if (config_io::exists(path)) return {};
  const std::filesystem::path parent = path.parent_path();
  // Parents are made first, from the outermost missing one inwards. A root path is its own parent,
  // so the comparison with `path` ends the recursion there.
  if (!parent.empty() && parent != path && !config_io::exists(parent)) {
    if (auto made = config_io::create_directories(parent); !made) return made;
  }
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    const DWORD err = GetLastError();
    // The directory may have appeared since the check above, and that counts as success.
    if (err != ERROR_ALREADY_EXISTS) return std::unexpected(win32::os_error_message(err));
  }
  return {};
}

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path) {
  UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const DWORD err = GetLastError();
    // Windows reports a missing file and a missing folder on its path with different codes; both
    // mean there is nothing to read.
    const bool missing = err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND;
    return std::unexpected(ReadError{missing, win32::os_error_message(err)});
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    DWORD read = 0;
    if (!ReadFile(file.get(), buffer, sizeof buffer, &read, nullptr)) {
      return std::unexpected(ReadError{false, last_error_message()});
    }
    // A successful read of zero bytes marks the end of the file.
    if (read == 0) break;
    text.append(buffer, read);
  }
  return text;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view text) {
  UniqueHandle file = create_for_writing(path);
  if (!file) return std::unexpected(last_error_message());
  return write_all_and_flush(file.get(), text);
}

std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target, std::string_view text) {
  UniqueHandle file = create_for_writing(tmp);
  if (!file) return std::unexpected(last_error_message());
  if (auto written = write_all_and_flush(file.get(), text); !written) return written;
  // Without the replace flag the move would fail whenever the target already exists, which is the
  // usual case when saving.
  if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    return std::unexpected(last_error_message());
  }
  return {};  // the handle closes here
}

std::string display(const std::filesystem::path& path) { return win32::to_utf8(path.native()); }

}  // namespace tarvo::config_io
