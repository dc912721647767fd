// The view: the tab bar (one square button per game window with its class
// picture, colour dot and tooltip, and the settings button) and, while open,
// the settings panel under it. Built with Dear ImGui from the state on every
// frame; the widgets emit messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "views/app.hpp"
#include "views/pictures.hpp"
#include "views/fonts.hpp"
#include "views/tooltip.hpp"

namespace tarvo {

// Gives the renderer's texture for a picture (uploaded once by the host).
class TextureProvider {
 public:
  virtual ~TextureProvider() = default;
  virtual ImTextureID texture_for(const Image& image) = 0;
};

// What the view drew, in logical pixels, for tests and diagnostics.
struct DrawnItem {
  std::string kind;  // "bar", "tab", "dot", "tooltip", "settings", "notice_dot", "outline", "panel"
  WindowId id = 0;
  ImVec2 min;
  ImVec2 max;
  bool active = false;
  std::optional<Rgb> color;
  std::string text;
  float text_size = 0;
  float border = 0;  // border width, where the item has one
};

struct ViewContext {
  float scale = 1.0f;  // physical pixels per logical pixel
  const Fonts* fonts = nullptr;
  TextureProvider* textures = nullptr;
  bool focus_next = false;                // move the keyboard focus to the next input this frame
  bool outline_bar = false;               // a second start asked to see the bar: it is outlined
  bool hotkey_field_active = false;       // out: a hotkey field of the panel has the keyboard
  // out: the tooltip of the hovered tab or ⚙, which the host shows in a
  // window of its own, outside the bar
  std::optional<BarTooltip> tooltip;
  std::vector<Message> messages;          // emitted by the widgets this frame
  std::vector<DrawnItem>* drawn = nullptr;  // filled when set
};

// The width the bar takes: the larger of bar_width and 270 while the panel is open.
float effective_bar_width(const TarvoRozu& state);

// Builds the whole window's content for one frame (between NewFrame and Render).
void view(const TarvoRozu& state, ViewContext& ctx);

}  // namespace tarvo
