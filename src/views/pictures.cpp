/*
 * Turns a window title into a picture: the lower-cased title is searched for class names, and the
 * class found, upper-cased, is the key into the decoded pictures. The tables are function-local
 * statics, built on first use and constant afterwards, so the references handed out stay valid
 * while the program runs.
 */
#include "views/pictures.hpp"

#include <cstdio>
#include <cstdlib>

#include "log/logging.hpp"
#include "base/unicode.hpp"
#include "views/assets.hpp"
#include "views/png.hpp"

namespace tarvo {

namespace {

constexpr const char* kPicturesTarget = "tarvo_rozu::views::components::tab_button";

// Lower-cased once here, so a lookup converts just the title.
struct LowerAlias {
  std::string name;
  std::string lower_name;
  std::string lower_alternative;
};

const std::vector<LowerAlias>& lower_aliases() {
  static const std::vector<LowerAlias> table = [] {
    std::vector<LowerAlias> out;
    for (const auto& [name, alternative] : class_aliases()) {
      out.push_back({name, text::to_lower(name), text::to_lower(alternative)});
    }
    return out;
  }();
  return table;
}

}  // namespace

std::optional<Rgb> palette_color(std::uint8_t value) {
  // Values count from 1: 1 gives PALETTE[0], 10 gives PALETTE[9], 0 and 11 give nothing.
  if (value < 1 || value > PALETTE.size()) return std::nullopt;
  return PALETTE[value - 1];
}

const std::map<std::string, Image>& IMAGES() {
  static const std::map<std::string, Image> table = [] {
    std::map<std::string, Image> out;
    for (const auto& file : assets::images()) {
      auto decoded = decode_png(file.data);
      // A file that fails to decode is left out, so lookups must cope with an absent key.
      if (!decoded) continue;
      Image image;
      image.key = std::string(file.name);
      image.width = decoded->width;
      image.height = decoded->height;
      image.rgba = std::move(decoded->pixels);
      image.png = file.data;
      // The key is copied before the image is moved, as a pair builds its first member first; a
      // repeated name keeps the earlier picture.
      out.emplace(image.key, std::move(image));
    }
    return out;
  }();
  return table;
}

const std::vector<std::pair<std::string, std::string>>& class_aliases() {
  static const auto table = [] {
    std::vector<std::pair<std::string, std::string>> out;
    for (auto& row : assets::parse_class_table(assets::class_table())) {
      out.emplace_back(std::move(row.name), std::move(row.alternative));
    }
    return out;
  }();
  return table;
}

std::string class_of_title(std::string_view title) {
  const std::string lower = text::to_lower(title);
  // Table order decides when a title contains several names, and a name inside a longer word
  // counts too.
  for (const auto& alias : lower_aliases()) {
    if (lower.find(alias.lower_name) != std::string::npos ||
        lower.find(alias.lower_alternative) != std::string::npos) {
      return alias.name;
    }
  }
  return "DEFAULT";
}

const Image& tab_image(std::string_view title) {
  const std::string name = class_of_title(title);
  const auto& images = IMAGES();
  if (auto it = images.find(text::to_upper(name)); it != images.end()) return it->second;
  TZ_WARN(kPicturesTarget, "Character class image not found, using fallback", log::kv("class", name));
  if (auto it = images.find("DEFAULT"); it != images.end()) return it->second;
  TZ_ERROR(kPicturesTarget, "DEFAULT image missing, falling back to first available", log::kv("class", name));
  // With no picture at all there is nothing to return a reference to.
  if (images.empty()) {
    std::fputs("IMAGES is empty - embedded resources are missing (build error)\n", stderr);
    std::abort();
  }
  return images.begin()->second;
}

}  // namespace tarvo
