/*
 * Implements the append-only log file on POSIX calls: open wraps the descriptor in a Native, write
 * sends the bytes through it, and destroying the Native closes it.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "log/log_file.hpp"

namespace tarvo::log {

// Opened with O_APPEND: the system moves every write to the end.
struct AppendFile::Native {
  explicit Native(int fd) : fd(fd) {}
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;
  ~Native() { ::close(fd); }
  int fd;
};

AppendFile::AppendFile() = default;
// Defined here, where Native is a complete type, because unique_ptr needs that to delete it.
AppendFile::~AppendFile() = default;

void AppendFile::open(const std::filesystem::path& path) {
  close();
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) file_ = std::make_unique<Native>(fd);
}

void AppendFile::write(std::string_view data) {
  while (!data.empty() && file_) {
    const ssize_t n = ::write(file_->fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    // A short write is normal: the loop goes on with what is left.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AppendFile::close() { file_.reset(); }

}  // namespace tarvo::log
