// The pieces that turn the view into pixels with the software rasteriser,
// shared by the Win32 window and the headless renderer: the pictures' and the
// font atlas's textures, the texts whose characters the fonts must hold, and
// a headless view that renders a state into a pixel buffer at any scale.
#pragma once

#include <map>
#include <optional>
#include <string>

#include <imgui.h>

#include "views/app.hpp"
#include "views/fonts.hpp"
#include "views/raster.hpp"
#include "views/tab_bar.hpp"
#include "views/tooltip.hpp"

namespace tarvo {

// The window's background where the view draws nothing: the bar's colour.
inline constexpr raster::Pixel kWindowBackground = raster::pixel(50, 50, 50);

// The class pictures as rasteriser textures; they borrow the pictures' own
// RGBA pixels (IMAGES lives as long as the program).
class PictureTextures : public TextureProvider {
 public:
  ImTextureID texture_for(const Image& image) override;

 private:
  std::map<std::string, raster::Texture> textures_;
};

// Points the atlas at its texture: its Alpha8 pixels, borrowed.
void bind_atlas_texture(ImFontAtlas& atlas, raster::Texture& texture);

// Notes every text of the state that the view may draw (titles, names, the
// settings texts); true when the fonts need a rebuild.
bool note_state_texts(Fonts& fonts, const TarvoRozu& state);

// The window's size in physical pixels for the layout at a scale.
struct PixelSize {
  int width = 0;
  int height = 0;
};
PixelSize physical_size(Size logical, float scale);

// Renders the view of a state into a pixel buffer without any window, in a
// Dear ImGui context of its own.
class OffscreenView {
 public:
  explicit OffscreenView(float scale, GlyphSource system_fonts = {});
  ~OffscreenView();
  OffscreenView(const OffscreenView&) = delete;
  OffscreenView& operator=(const OffscreenView&) = delete;

  // Builds `frames` frames of the state's layout with the pointer at `mouse`
  // (logical pixels; none: outside) and returns the last one's pixels.
  raster::Pixmap render(const TarvoRozu& state, std::optional<ImVec2> mouse = std::nullopt, int frames = 2);

  // The tooltip the last frame asked for, drawn as the host's tooltip window
  // shows it; nothing when the pointer is on no tab and not on ⚙.
  std::optional<raster::Pixmap> render_tooltip();

  // Rasterises the last frame's draw lists again into `target` (for timing).
  void rasterise_again(raster::Pixmap& target);

 private:
  void frame(const TarvoRozu& state);

  float scale_;
  ImGuiContext* context_ = nullptr;
  ImGuiContext* previous_ = nullptr;
  Fonts fonts_;
  raster::Texture atlas_;
  PictureTextures pictures_;
  std::optional<BarTooltip> tooltip_;  // as the last frame asked
};

}  // namespace tarvo
