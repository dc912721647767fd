// Keeps the test program away from the developer's own settings and logs: the
// local data folder points into a fresh temporary directory before any test
// runs. (Under Wine the private prefix already gives the tests their own folder.)
#include <cstdlib>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <unistd.h>

namespace {
const bool hermetic = [] {
  const auto dir = std::filesystem::temp_directory_path() / ("tarvo-tests-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
  return true;
}();
}  // namespace
#endif
