/*
 * Turns a state into pixels without a window: texts are noted, fonts loaded, the view laid out by
 * Dear ImGui, and its draw lists rasterised in software. Atlas and picture textures travel through
 * ImGui as pointers, so the texture objects must stay in place while draw lists name them. The
 * offscreen view swaps its own context in for each call and then puts back the one current at
 * construction. A render has to come first, since the tooltip and repeat rasterising reuse what
 * its last frame left.
 */
#include "views/render_view.hpp"

#include <cmath>

namespace tarvo {

ImTextureID PictureTextures::texture_for(const Image& image) {
  auto [it, added] = textures_.try_emplace(image.key);
  // Filled only on a key's first use. Map nodes don't move, so IDs handed out earlier stay valid
  // as pictures are added.
  if (added) it->second = raster::Texture{image.width, image.height, raster::TextureFormat::Rgba32, image.rgba.data()};
  return raster::texture_id(it->second);
}

void bind_atlas_texture(ImFontAtlas& atlas, raster::Texture& texture) {
  unsigned char* pixels = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
  texture = raster::Texture{width, height, raster::TextureFormat::Alpha8, pixels};
  atlas.SetTexID(raster::texture_id(texture));
}

bool note_state_texts(Fonts& fonts, const TarvoRozu& state) {
  bool added = false;
  for (const auto& tab : state.instances) {
    // `|=` doesn't short-circuit: each text is noted even once `added` is true, where `||` would
    // skip the rest.
    added |= fonts.note_text(tab.title);
    if (tab.char_name) added |= fonts.note_text(*tab.char_name);
  }
  for (const auto& [name, colour] : state.character_colors) added |= fonts.note_text(name);
  const ConfigDraft& d = state.draft;
  for (const std::string* text : {&d.rozu_order_text, &d.x_text, &d.y_text, &d.next_hotkey_text,
                                  &d.back_hotkey_text, &d.exit_hotkey_text}) {
    added |= fonts.note_text(*text);
  }
  if (state.settings_error) added |= fonts.note_text(*state.settings_error);
  return added;
}

PixelSize physical_size(Size logical, float scale) {
  // Rounds up so a fractional edge still gets a pixel: 33 logical at 1.25 is 41.25, so 42. The
  // floor of 1 keeps an empty layout drawable.
  return {std::max(1, static_cast<int>(std::ceil(logical.width * scale))),
          std::max(1, static_cast<int>(std::ceil(logical.height * scale)))};
}

OffscreenView::OffscreenView(float scale, GlyphSource system_fonts)
    : scale_(scale), previous_(ImGui::GetCurrentContext()), fonts_(std::move(system_fonts)) {
  context_ = ImGui::CreateContext();
  // CreateContext leaves an already current context in place, so the switch is explicit.
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  ImGui::StyleColorsDark();
  ImGui::GetStyle().ScaleAllSizes(scale_);
  fonts_.load(*io.Fonts, scale_);
  bind_atlas_texture(*io.Fonts, atlas_);
  ImGui::SetCurrentContext(previous_);
}

OffscreenView::~OffscreenView() {
  ImGui::DestroyContext(context_);
  ImGui::SetCurrentContext(previous_ == context_ ? nullptr : previous_);
}

void OffscreenView::frame(const TarvoRozu& state) {
  ImGui::NewFrame();
  ViewContext ctx;
  ctx.scale = scale_;
  ctx.fonts = &fonts_;
  ctx.textures = &pictures_;
  view(state, ctx);
  ImGui::Render();
  // `ctx` is new each frame, so a tooltip from an earlier frame doesn't linger.
  tooltip_ = std::move(ctx.tooltip);
}

raster::Pixmap OffscreenView::render(const TarvoRozu& state, std::optional<ImVec2> mouse, int frames) {
  ImGui::SetCurrentContext(context_);
  ImGuiIO& io = ImGui::GetIO();
  if (note_state_texts(fonts_, state)) {
    fonts_.load(*io.Fonts, scale_);
    // Reloading replaces the atlas pixels, so the borrowed pointer is taken again, before
    // NewFrame.
    bind_atlas_texture(*io.Fonts, atlas_);
  }
  const PixelSize size = physical_size(layout_size(state), scale_);
  io.DisplaySize = ImVec2(static_cast<float>(size.width), static_cast<float>(size.height));
  io.DeltaTime = 1.0f / 60.0f;
  io.MousePos = mouse ? ImVec2(mouse->x * scale_, mouse->y * scale_) : ImVec2(-FLT_MAX, -FLT_MAX);
  // ImGui finds the hovered window from the previous frame's layout, so hover needs a second
  // frame.
  for (int i = 0; i < frames; ++i) frame(state);
  raster::Pixmap out(size.width, size.height, kWindowBackground);
  raster::render(*ImGui::GetDrawData(), out.surface());
  ImGui::SetCurrentContext(previous_);
  return out;
}

std::optional<raster::Pixmap> OffscreenView::render_tooltip() {
  if (!tooltip_) return std::nullopt;
  ImGui::SetCurrentContext(context_);
  std::optional<raster::Pixmap> out;
  if (const ImFont* font = fonts_.get(kBarTooltipTextSize)) {
    const TooltipSize size = tooltip_size(tooltip_->text, *font, scale_);
    out.emplace(size.width, size.height);
    draw_tooltip(out->surface(), tooltip_->text, *font, scale_);
  }
  ImGui::SetCurrentContext(previous_);
  return out;
}

void OffscreenView::rasterise_again(raster::Pixmap& target) {
  ImGui::SetCurrentContext(context_);
  raster::fill(target.surface(), kWindowBackground);
  // Draw data stays valid until the next NewFrame, so no layout runs here.
  raster::render(*ImGui::GetDrawData(), target.surface());
  ImGui::SetCurrentContext(previous_);
}

}  // namespace tarvo
