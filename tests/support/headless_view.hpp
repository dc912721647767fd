// Test helper: the view drawn in a headless Dear ImGui context (no window, no
// renderer), frame by frame, with what it drew and the messages it sent.
#pragma once

#include <string>
#include <vector>

#include <imgui.h>

#include "views/tab_bar.hpp"

namespace tarvo::testing {

class NoTextures : public TextureProvider {
 public:
  ImTextureID texture_for(const Image&) override { return reinterpret_cast<ImTextureID>(1); }
};

class HeadlessView {
 public:
  explicit HeadlessView(ImVec2 display = ImVec2(600, 500)) {
    context_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    fonts_.load(*io.Fonts, 1.0f);
    unsigned char* pixels = nullptr;
    int w = 0;
    int h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
  }
  ~HeadlessView() {
    ImGui::DestroyContext(context_);
  }
  HeadlessView(const HeadlessView&) = delete;
  HeadlessView& operator=(const HeadlessView&) = delete;

  // One frame of `state`; returns what was drawn and keeps what was sent.
  std::vector<DrawnItem> frame(const TarvoRozu& state, bool focus_next = false) {
    ImGui::NewFrame();
    ViewContext ctx;
    ctx.fonts = &fonts_;
    ctx.textures = &textures_;
    ctx.focus_next = focus_next;
    std::vector<DrawnItem> drawn;
    ctx.drawn = &drawn;
    view(state, ctx);
    ImGui::Render();
    sent.insert(sent.end(), ctx.messages.begin(), ctx.messages.end());
    hotkey_field_active = ctx.hotkey_field_active;
    tooltip = ctx.tooltip;
    return drawn;
  }

  // Moves the pointer, presses and releases the left button, over three frames.
  void click(const TarvoRozu& state, float x, float y) {
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    frame(state);
    io.MouseDown[0] = true;
    frame(state);
    io.MouseDown[0] = false;
    frame(state);
  }

  static std::vector<DrawnItem> of_kind(const std::vector<DrawnItem>& items, const std::string& kind) {
    std::vector<DrawnItem> out;
    for (const auto& i : items) {
      if (i.kind == kind) out.push_back(i);
    }
    return out;
  }

  std::vector<Message> sent;
  bool hotkey_field_active = false;  // as the last frame said
  std::optional<BarTooltip> tooltip;  // as the last frame asked

 private:
  ImGuiContext* context_ = nullptr;
  Fonts fonts_;
  NoTextures textures_;
};

}  // namespace tarvo::testing
