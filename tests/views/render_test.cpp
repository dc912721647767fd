// The whole view rendered headless by the software rasteriser and compared
// with reference images in tests/views/reference. scripts/update_reference_images
// writes them again (look at each before committing it).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "views/assets.hpp"
#include "views/png.hpp"
#include "views/render_view.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

fs::path reference_dir() { return fs::path(TARVO_TEST_SOURCE_DIR) / "views" / "reference"; }

std::vector<unsigned char> to_rgba(const raster::Pixmap& p) {
  std::vector<unsigned char> out;
  out.reserve(p.pixels.size() * 4);
  for (raster::Pixel px : p.pixels) {
    out.insert(out.end(), {raster::red(px), raster::green(px), raster::blue(px), raster::alpha(px)});
  }
  return out;
}

void write_png(const fs::path& path, const raster::Pixmap& p) {
  const auto rgba = to_rgba(p);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        static_cast<std::ofstream*>(context)->write(static_cast<const char*>(data), size);
      },
      &file, p.width, p.height, 4, rgba.data(), p.width * 4);
}

// Compares with the reference image of this name, or writes it when
// TARVO_UPDATE_REFERENCE_IMAGES is set. A channel may differ by 2 (other
// compilers round floating point a little differently).
void expect_matches_reference(const std::string& name, const raster::Pixmap& actual) {
  const fs::path path = reference_dir() / (name + ".png");
  if (std::getenv("TARVO_UPDATE_REFERENCE_IMAGES")) {
    write_png(path, actual);
    return;
  }
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << "no reference image " << path << " (run scripts/update_reference_images)";
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto expected = decode_png(bytes);
  ASSERT_TRUE(expected) << path;
  ASSERT_EQ(expected->width, actual.width) << name;
  ASSERT_EQ(expected->height, actual.height) << name;
  const auto rgba = to_rgba(actual);
  int differing = 0;
  int first = -1;
  for (std::size_t i = 0; i < rgba.size(); ++i) {
    if (std::abs(static_cast<int>(rgba[i]) - static_cast<int>(expected->pixels[i])) > 2) {
      ++differing;
      if (first < 0) first = static_cast<int>(i / 4);
    }
  }
  if (differing > 0) {
    const fs::path out = fs::temp_directory_path() / (name + ".actual.png");
    write_png(out, actual);
    ADD_FAILURE() << name << ": " << differing << " channels differ, first at (" << first % actual.width << ", "
                  << first / actual.width << "); this rendering is in " << out;
  }
}

TabInstance drawn_tab(WindowId id, const std::string& name, const std::string& cls, bool active = false) {
  return TabInstance{id, name + " - " + cls + " - 3.1.2.5 - Release", active, name};
}

class RenderedView : public ::testing::Test {
 protected:
  static TarvoRozu state_of(std::vector<TabInstance> tabs, std::map<std::string, std::uint8_t> colours = {}) {
    TarvoRozu s;
    s.instances = std::move(tabs);
    s.bar_width = bar_width_for(s.instances.size());
    s.character_colors = std::move(colours);
    return s;
  }
};

TEST_F(RenderedView, TheBarAtEachScaleMatchesItsReference) {
  const TarvoRozu three =
      state_of({drawn_tab(11, "Kiwi", "Warden"), drawn_tab(12, "Lime", "Fletcher", true), drawn_tab(13, "Pear", "Alchemist")},
               {{"Kiwi", 3}, {"Pear", 6}});
  std::vector<TabInstance> eight;
  const char* classes[] = {"Warden", "Fletcher", "Alchemist", "Stormcaller", "Tarvo", "Warden", "Fletcher", "Guardián"};
  for (int i = 0; i < 8; ++i) eight.push_back(drawn_tab(static_cast<WindowId>(20 + i), "Char" + std::to_string(i), classes[i], i == 7));
  const TarvoRozu many = state_of(eight, {{"Char0", 1}, {"Char3", 5}, {"Char7", 10}});
  struct Case {
    const char* name;
    const TarvoRozu* state;
    float scale;
  };
  const TarvoRozu empty = state_of({});
  const Case cases[] = {
      {"bar_empty_100", &empty, 1.0f},       {"bar_3tabs_100", &three, 1.0f}, {"bar_3tabs_150", &three, 1.5f},
      {"bar_8tabs_100", &many, 1.0f},        {"bar_8tabs_150", &many, 1.5f},
  };
  for (const auto& c : cases) {
    OffscreenView view(c.scale);
    const raster::Pixmap pixels = view.render(*c.state);
    EXPECT_EQ(pixels.width, static_cast<int>(std::ceil(c.state->bar_width * c.scale))) << c.name;
    expect_matches_reference(c.name, pixels);
  }
}

// Tooltips show names in any script: Greek and Cyrillic from the embedded
// font, added to the atlas when the name first appears; a character no font
// has is a visible box. The tooltip is drawn as its own window shows it, the
// whole name: the references are the tooltip window's pixels.
TEST_F(RenderedView, TooltipsShowGreekAndCyrillicNamesAndABoxForUnknownCharacters) {
  struct Case {
    const char* name;
    const char* character;
    float scale;
  };
  const Case cases[] = {
      {"tooltip_cyrillic_100", "\xD0\x9A\xD0\xB8\xD1\x80\xD0\xB0", 1.0f},                 // Кира
      {"tooltip_greek_150", "\xCE\x9E\xCE\xAD\xCE\xBD\xCE\xB9\xCE\xB1", 1.5f},            // Ξένια
      {"tooltip_unknown_100", "Li \xE6\x9D\x8E \xF0\x9F\x90\xB1", 1.0f},                  // Li 李 🐱
      {"tooltip_long_name_150", "Maximilianusvonhohenberg", 1.5f},  // wider than the bar of two tabs
  };
  for (const auto& c : cases) {
    TarvoRozu s = state_of({drawn_tab(1, c.character, "Warden", true), drawn_tab(2, "Lime", "Fletcher")});
    OffscreenView view(c.scale);
    view.render(s, ImVec2(10, 10), 3);
    const auto tooltip = view.render_tooltip();
    ASSERT_TRUE(tooltip) << c.name;
    expect_matches_reference(c.name, *tooltip);
  }
}

// The open settings panel under a bar with two named tabs, at both scales: as
// it opens (the saved settings in the inputs, one colour chosen) and after a
// failed save (an invalid hotkey text with its red border, the error line).
TEST_F(RenderedView, TheOpenPanelMatchesItsReference) {
  TarvoRozu opened = state_of({drawn_tab(11, "Kiwi", "Warden", true), drawn_tab(12, "Lime", "Fletcher")}, {{"Kiwi", 3}});
  opened.settings_open = true;
  opened.draft = draft_from_config(Config{});
  TarvoRozu failed = opened;
  failed.draft.next_hotkey_text = "CTRL+WIN+Q";
  failed.settings_error = "Hotkey inv\xC3\xA1lida";  // inválida
  struct Case {
    const char* name;
    const TarvoRozu* state;
    float scale;
  };
  const Case cases[] = {
      {"panel_default_100", &opened, 1.0f},
      {"panel_default_150", &opened, 1.5f},
      {"panel_invalid_hotkey_100", &failed, 1.0f},
      {"panel_invalid_hotkey_150", &failed, 1.5f},
  };
  for (const auto& c : cases) {
    OffscreenView view(c.scale);
    const raster::Pixmap pixels = view.render(*c.state);
    EXPECT_EQ(pixels.height, static_cast<int>(std::ceil(layout_size(*c.state).height * c.scale))) << c.name;
    expect_matches_reference(c.name, pixels);
  }
}

TEST(Fonts, NotesOnlyCharactersOutsideTheBaseRangesOnce) {
  Fonts fonts;
  EXPECT_FALSE(fonts.note_text("Kiwi \xC3\x89lodie \xC5\x81ucja"));  // Élodie Łucja: always there
  EXPECT_TRUE(fonts.note_text("\xCE\x9E\xCE\xAD"));                   // Ξέ
  EXPECT_FALSE(fonts.note_text("\xCE\x9E"));
  EXPECT_TRUE(fonts.note_text("\xE6\x9D\x8E"));                       // 李
  EXPECT_FALSE(fonts.note_text("\xF0\x9F\x90\xB1"));  // beyond 16 bits: the placeholder, never a rebuild
  EXPECT_EQ(fonts.extra_chars(), (std::set<char32_t>{0x39E, 0x3AD, 0x674E}));
}

TEST(Fonts, MergesSystemFacesForWhatTheEmbeddedFontLacksAndFallsBackToABox) {
  std::vector<std::vector<char32_t>> asked;
  Fonts fonts([&](const std::vector<char32_t>& wanted) {
    asked.push_back(wanted);
    return std::vector<FontFace>{};  // no system font has them
  });
  fonts.note_text("\xD0\x9A \xE6\x9D\x8E");  // К 李
  ImFontAtlas atlas;
  fonts.load(atlas, 1.0f);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], (std::vector<char32_t>{0x674E}));  // К comes from the embedded font
  ImFont* font = fonts.get(11);
  ASSERT_NE(font, nullptr);
  EXPECT_NE(font->FindGlyphNoFallback(0x41A), nullptr);
  EXPECT_EQ(font->FindGlyphNoFallback(0x674E), nullptr);
  EXPECT_EQ(font->FindGlyph(0x674E)->Codepoint, kPlaceholderChar);
  EXPECT_EQ(font->FindGlyph(0xFFFD)->Codepoint, kPlaceholderChar);
}

// Building the atlas reads the font files in place: a copy of a whole file
// per text size stays in the heap after it is freed. Rebuilt, with a merged
// system face, Dear ImGui never asks for a block the size of a font file
// (and the sanitizer sees that nothing frees the program's data).
TEST(Fonts, BuildsTheAtlasWithoutCopyingTheFontFiles) {
  struct Sizes {
    static void* alloc(std::size_t size, void* user) {
      static_cast<std::vector<std::size_t>*>(user)->push_back(size);
      return std::malloc(size);
    }
    static void release(void* p, void*) { std::free(p); }
  };
  ImGuiMemAllocFunc old_alloc = nullptr;
  ImGuiMemFreeFunc old_free = nullptr;
  void* old_user = nullptr;
  ImGui::GetAllocatorFunctions(&old_alloc, &old_free, &old_user);

  const auto file = assets::font();
  Fonts fonts([&](const std::vector<char32_t>& wanted) {
    return std::vector<FontFace>{{"system", std::vector<std::uint8_t>(file.begin(), file.end()), 0, wanted}};
  });
  std::vector<std::size_t> sizes;
  sizes.reserve(4096);
  {
    ImFontAtlas atlas;
    ImGui::SetAllocatorFunctions(&Sizes::alloc, &Sizes::release, &sizes);
    fonts.load(atlas, 1.0f);
    fonts.note_text("\xE6\x9D\x8E");  // 李: from the system face
    fonts.load(atlas, 1.5f);
    ImGui::SetAllocatorFunctions(old_alloc, old_free, old_user);
    ASSERT_NE(fonts.get(16), nullptr);
    EXPECT_NE(fonts.get(16)->FindGlyphNoFallback('K'), nullptr);
  }
  EXPECT_FALSE(sizes.empty());
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), file.size()), 0);
}

}  // namespace
}  // namespace tarvo
