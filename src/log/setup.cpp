// What the program reads at start to set up logging: the environment and the
// directory of the log files, and the removal of old ones.
#include "log/logging.hpp"

#include <system_error>

#include "base/environment.hpp"
#include "base/unicode.hpp"

namespace tarvo::log {

namespace {

bool is_true_word(std::string_view v) { return v == "1" || text::equals_ascii_ci(v, "true"); }

}  // namespace

std::filesystem::path default_log_directory() {
  // The user's data folder comes first, then the working directory, then a relative path when even
  // that cannot be read.
  if (auto base = env::local_data_folder()) return *base / "tarvo_rozu" / "logs";
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) return cwd / "logs";
  return std::filesystem::path(".") / "logs";
}

Settings settings_from_environment() {
  Settings s;
  s.directory = default_log_directory();
  s.log_var = env::get("TARVO_ROZU_LOG");
  s.standard_var = env::get("SPDLOG_LEVEL");
  if (auto json = env::get("TARVO_ROZU_JSON")) s.json = is_true_word(*json);
  // A value that is not empty turns colour off; an empty one keeps it on.
  if (auto no_color = env::get("NO_COLOR")) s.color = no_color->empty();
  return s;
}

void remove_old_logs(const std::filesystem::path& dir, std::chrono::system_clock::time_point now,
                     std::chrono::seconds max_age) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    if (p.extension() != ".log") continue;
    // A separate error code per file: a failure here skips that file instead of ending the scan.
    std::error_code fec;
    const auto written = fs::last_write_time(p, fec);
    if (fec) continue;
    // File times count from an epoch of their own, so they are converted before being compared
    // with the system clock.
    const auto written_sys = std::chrono::file_clock::to_sys(written);
    // A file exactly max_age old stays.
    if (now - written_sys > max_age) fs::remove(p, fec);
  }
}

}  // namespace tarvo::log
