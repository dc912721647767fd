#include "models/title.hpp"

#include "base/unicode.hpp"

namespace tarvo {

namespace {

bool contains(std::string_view text, std::string_view what) noexcept {
  return text.find(what) != std::string_view::npos;
}

}  // namespace

bool is_tarvo_title(std::string_view title) noexcept {
  if (contains(title, "Tarvo")) return true;
  if (contains(title, "TARVO")) return true;
  if (!contains(title, "Release")) return false;
  if (contains(title, "-")) return true;
  return contains(title, "3.");
}

std::optional<std::string> extract_char_name(std::string_view title) {
  constexpr std::string_view sep = " - ";
  const std::size_t dash = title.find(sep);

  // "<client> - <name> (<server>)": the text between the first " - " and the " (" after it.
  if (dash != std::string_view::npos) {
    const std::size_t after = dash + sep.size();
    const std::size_t paren = title.find(" (", after);
    if (paren != std::string_view::npos) {
      const std::string_view name = text::trim(title.substr(after, paren - after));
      if (!name.empty()) return std::string(name);
    }
  }

  if (dash == std::string_view::npos) return std::nullopt;
  if (!contains(title, "Release") && !contains(title, "Tarvo")) return std::nullopt;

  // The first piece of the split at " - " (a title holding " - " has at least two pieces).
  const std::string_view first = text::trim(title.substr(0, dash));
  if (first.empty()) return std::nullopt;
  if (text::equals_ascii_ci(first, "Tarvo")) return std::nullopt;
  if (first.front() >= '0' && first.front() <= '9') return std::nullopt;
  return std::string(first);
}

}  // namespace tarvo
