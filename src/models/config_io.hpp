// The operating-system side of the configuration file: where local data lives,
// reading, copying and the write-flush-rename of a save. One implementation per
// platform (config_io_win32.cpp, config_io_posix.cpp).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo::config_io {

// The user's local application-data folder, or nothing when it is unavailable.
std::optional<std::filesystem::path> local_data_folder();

// Whether the path's attributes can be read (it exists, whatever it is).
bool exists(const std::filesystem::path& path);
// Creates the directory with any missing parents; the error is the system's message.
std::expected<void, std::string> create_directories(const std::filesystem::path& path);

// The whole file, or nothing when it cannot be read for any reason.
std::optional<std::string> read_file(const std::filesystem::path& path);
// Copies `from` over `to` (an existing `to` is replaced).
std::expected<void, std::string> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Creates `tmp` (create-always), writes `text`, flushes it to disk, renames it
// over `target` while still open, then closes it. On failure the error is the
// system's message and `tmp` is left where it is.
std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target, std::string_view text);

// The path as UTF-8 text, for log lines.
std::string display(const std::filesystem::path& path);

}  // namespace tarvo::config_io
