// The day's log file, opened for appending only: each write lands at the end
// of the file in one piece, whatever other processes append meanwhile. A seek
// to the end followed by a write, as the C runtime's append mode does on
// Windows, lets a second process overwrite lines written in between. One
// implementation per platform (log_file_win32.cpp, log_file_posix.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace tarvo::log {

class AppendFile {
 public:
  AppendFile();
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile();

  bool is_open() const { return file_ != nullptr; }
  // Closes the open file, then opens `path` (created when missing); when that
  // fails, no file is open.
  void open(const std::filesystem::path& path);
  // Appends all of `data`; does nothing while no file is open.
  void write(std::string_view data);
  void close();

 private:
  struct Native;  // the system's open file
  std::unique_ptr<Native> file_;
};

}  // namespace tarvo::log
