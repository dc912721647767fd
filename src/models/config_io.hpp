// The operating-system side of the configuration file: reading, the backup of
// a corrupted file and the write-flush-rename of a save (where local data
// lives is env::local_data_folder).
// One implementation per platform (config_io_win32.cpp, config_io_posix.cpp).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::config_io {

// Whether the path's attributes can be read (it exists, whatever it is).
bool exists(const std::filesystem::path& path);
// Creates the directory with any missing parents; the error is the system's message.
std::expected<void, std::string> create_directories(const std::filesystem::path& path);

// Why a file could not be read. Only `missing` (the file or a folder on its
// path does not exist) means there is nothing there to lose; anything else
// (held open by another program, access denied, a read error) may hide a file.
struct ReadError {
  bool missing = false;
  std::string message;  // the system's message
};
std::expected<std::string, ReadError> read_file(const std::filesystem::path& path);

// Creates `path` (an existing file is replaced), writes `text` and flushes it
// to disk. The error is the system's message.
std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view text);

// Creates `tmp` (create-always), writes `text`, flushes it to disk, renames it
// over `target` while still open, then closes it. On failure the error is the
// system's message and `tmp` is left where it is.
std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target, std::string_view text);

// The path as UTF-8 text, for log lines.
std::string display(const std::filesystem::path& path);

}  // namespace tarvo::config_io
