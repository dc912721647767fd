// The pictures and colours of the tabs: the class pictures (IMAGES), the class
// names with their other-edition spellings (class_aliases), the ten character
// colours (PALETTE), and the choice of a picture for a window title.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarvo {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

inline constexpr std::array<Rgb, 10> PALETTE{{
    {220, 50, 50},
    {230, 120, 30},
    {210, 190, 20},
    {50, 190, 80},
    {30, 190, 200},
    {60, 100, 220},
    {140, 60, 220},
    {220, 60, 150},
    {220, 220, 220},
    {200, 160, 50},
}};

// The palette colour of a character colour value; nothing for 0 and above 10.
std::optional<Rgb> palette_color(std::uint8_t value);

struct Image {
  std::string key;
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;       // 8-bit RGBA, width × height × 4
  std::span<const unsigned char> png;   // the embedded file
};

// Built once, on first use, from the embedded pictures; keyed by the upper-case
// class name, plus "DEFAULT".
const std::map<std::string, Image>& IMAGES();

// The playable classes in their fixed order: (name, other-edition name).
const std::vector<std::pair<std::string, std::string>>& class_aliases();

// The class name a title names (the first pair of the table whose name or
// alternative occurs in it, ignoring case), or "DEFAULT".
std::string class_of_title(std::string_view title);

// The picture for a window title.
const Image& tab_image(std::string_view title);

}  // namespace tarvo
