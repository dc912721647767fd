// Keeps the test program away from the developer's own settings and logs: the
// local data folder points into a fresh temporary directory before any test
// runs, and that directory is removed when the program ends. (Under Wine the
// private prefix already gives the tests their own folder.)
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifndef _WIN32
#include <unistd.h>

namespace {
class HermeticDataFolder {
 public:
  HermeticDataFolder()
      : owner_(::getpid()),
        dir_(std::filesystem::temp_directory_path() / ("tarvo-tests-" + std::to_string(owner_))) {
    std::filesystem::create_directories(dir_);
    ::setenv("XDG_DATA_HOME", dir_.c_str(), 1);
  }
  // A forked child (a death test) ends with a copy of this object: only the
  // process that made the folder removes it.
  ~HermeticDataFolder() {
    if (::getpid() != owner_) return;
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  HermeticDataFolder(const HermeticDataFolder&) = delete;
  HermeticDataFolder& operator=(const HermeticDataFolder&) = delete;

 private:
  pid_t owner_;
  std::filesystem::path dir_;
};

const HermeticDataFolder hermetic;
}  // namespace
#endif
