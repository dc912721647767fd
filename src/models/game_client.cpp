#include "models/game_client.hpp"

#include "base/unicode.hpp"

namespace tarvo {

bool is_game_image_path(std::string_view image_path) noexcept {
  const std::size_t separator = image_path.find_last_of("\\/");
  const std::string_view file = separator == std::string_view::npos ? image_path : image_path.substr(separator + 1);
  // Windows compares file names by upper-casing both; no character outside
  // ASCII upper-cases to a letter of this name, so ASCII folding is the rule.
  return text::equals_ascii_ci(file, kGameExecutable);
}

}  // namespace tarvo
