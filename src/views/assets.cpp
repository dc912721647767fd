/*
 * Hands out views of the embedded bytes without copying them, and parses the class table's text
 * into rows that own their strings.
 */
#include "views/assets.hpp"

namespace tarvo::assets {

std::span<const EmbeddedFile> images() { return detail::embedded_images(); }

std::string_view class_table() {
  const std::span<const unsigned char> bytes = detail::embedded_class_table();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::span<const unsigned char> font() { return detail::embedded_font(); }

std::vector<ClassNames> parse_class_table(std::string_view text) {
  std::vector<ClassNames> rows;
  while (!text.empty()) {
    const std::size_t eol = text.find('\n');
    std::string_view row = text.substr(0, eol);
    // A last line without a newline must empty the text: npos + 1 wraps to 0, which would read
    // that line again forever.
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    if (!row.empty() && row.back() == '\r') row.remove_suffix(1);
    if (row.empty() || row.front() == '#') continue;
    // Only the first tab splits, so a second one stays in the alternative.
    const std::size_t tab = row.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view name = row.substr(0, tab);
    const std::string_view alternative = row.substr(tab + 1);
    if (name.empty() || alternative.empty()) continue;
    rows.push_back({std::string(name), std::string(alternative)});
  }
  return rows;
}

}  // namespace tarvo::assets
