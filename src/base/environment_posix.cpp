/*
 * Answers environment lookups with getenv and builds the data folder's path from them, without
 * checking that the folder exists.
 */
#include <cstdlib>
#include <string>

#include "base/environment.hpp"

namespace tarvo::env {

std::optional<std::string> get(std::string_view name) {
  const char* value = std::getenv(std::string(name).c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::optional<std::filesystem::path> local_data_folder() {
  // An empty variable counts as unset, so an empty XDG_DATA_HOME falls through to HOME.
  if (auto xdg = get("XDG_DATA_HOME"); xdg && !xdg->empty()) return std::filesystem::path(*xdg);
  if (auto home = get("HOME"); home && !home->empty()) return std::filesystem::path(*home) / ".local" / "share";
  return std::nullopt;
}

}  // namespace tarvo::env
