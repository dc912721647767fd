/*
 * Does the configuration's file work with POSIX descriptors, reporting failures as returned
 * messages. Reading gathers the file in blocks until end of file. Both writers open with
 * truncation and share one helper that writes and flushes the text; the replacing writer then
 * renames the temporary file over the target, so the target's name moves to the new contents after
 * they have been flushed.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "models/config_io.hpp"

namespace tarvo::config_io {
namespace {

std::string errno_message(int err) { return std::generic_category().message(err); }

// Owns one descriptor and closes it on each way out of a function. It is not copyable, since two
// owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Writes the whole text, repeating short writes; a write that accepts no bytes
// is an error. Then flushes the file to disk.
std::expected<void, std::string> write_all_and_sync(int fd, std::string_view text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      // A signal interrupted the call before any byte was written, so the same range is tried
      // again.
      if (errno == EINTR) continue;
      return std::unexpected(errno_message(errno));
    }
    if (n == 0) return std::unexpected(errno_message(EIO));
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  if (::fsync(fd) != 0) return std::unexpected(errno_message(errno));
  return {};
}

}  // namespace

bool exists(const std::filesystem::path& path) {
  std::error_code ec;
  // The link itself is examined, so a dangling symbolic link counts as existing. A status that
  // cannot be read counts as absent.
  return std::filesystem::symlink_status(path, ec).type() != std::filesystem::file_type::not_found && !ec;
}

std::expected<void, std::string> create_directories(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  if (ec) return std::unexpected(ec.message());
  return {};
}

std::expected<std::string, ReadError> read_file(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    const int err = errno;
    // ENOENT alone sets `missing`. load_config writes a default file in that case and leaves the
    // file alone after any other error.
    return std::unexpected(ReadError{err == ENOENT, errno_message(err)});
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(ReadError{false, errno_message(errno)});
    }
    if (n == 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

std::expected<void, std::string> write_file(const std::filesystem::path& path, std::string_view text) {
  // O_TRUNC empties an existing file at opening, before new bytes arrive. The mode applies, less
  // the umask, when the file is created.
  Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return std::unexpected(errno_message(errno));
  return write_all_and_sync(fd.get(), text);
}

std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target, std::string_view text) {
  Fd fd(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (fd.get() < 0) return std::unexpected(errno_message(errno));

  if (auto written = write_all_and_sync(fd.get(), text); !written) return written;
  // The rename must follow the flush: the old target stays in place if writing or flushing fails.
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(errno_message(errno));
  return {};  // the descriptor closes here
}

std::string display(const std::filesystem::path& path) { return path.string(); }

}  // namespace tarvo::config_io
