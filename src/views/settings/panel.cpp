// The settings panel under the bar: one Panel object draws it from top to
// bottom. Sections, in order:
//   inputs and rows      the input names, the looks, the three hotkey rows
//   messages             what an edit or an Enter in each input sends
//   Panel::draw          the scrolling body and the order of the blocks below
//   drawing helpers      text, one-line and multi-line inputs
//   order and position   the order box, the X/Y block and its drag handle
//   hotkeys              the three rows, their looks, keys bound twice
//   Más opciones         the switches, a key per character, the groups
//   colours              one row of swatches per character, in one column
//   error and buttons    the error line, Guardar and Cancelar
//   settings_panel       the entry, and colour_names
#include "views/settings/panel.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include <imgui_internal.h>

#include "models/options.hpp"
#include "views/settings/key_notes.hpp"
#include "views/widgets.hpp"

namespace tarvo {

namespace {

constexpr float kPadding = 8.0f;
constexpr float kSpacing = 6.0f;
constexpr float kSwatch = 14.0f;

enum Input { kOrder, kX, kY, kNext, kBack, kExit, kInputCount };
constexpr std::array<const char*, kInputCount> kInputNames{"order", "x", "y", "next", "back", "exit"};

const ImVec4 kPanelText = vec(220, 220, 220);

struct Look {
  ImVec4 background;
  ImVec4 border;
  float border_width = 0;
  bool red = false;  // a key field whose key cannot be or is not active
};

// An empty key field: no key, whatever the default of the file.
constexpr const char* kNoKey = "(ninguna)";
// The last input whose Enter moves the focus on: none, after a key of "Más opciones".
constexpr int kNoInput = -1;

struct HotkeyRow {
  Input input;
  const char* label;
  const char* placeholder;
  const std::string ConfigDraft::*value;
  const char* tooltip;
};

const HotkeyRow kHotkeyRows[] = {
    {kNext, "Next:", kNoKey, &ConfigDraft::next_hotkey_text, "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+1"},
    {kBack, "Back:", kNoKey, &ConfigDraft::back_hotkey_text, "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+2"},
    {kExit, "Exit:", kNoKey, &ConfigDraft::exit_hotkey_text, "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+C"},
};

Message settings_message(SettingsMessage m) { return Message{msg::Settings{std::move(m)}}; }

Message edited(Input input, std::string text) {
  switch (input) {
    case kOrder: return settings_message(sm::RozuOrderEdited{std::move(text)});
    case kX: return settings_message(sm::PositionXEdited{std::move(text)});
    case kY: return settings_message(sm::PositionYEdited{std::move(text)});
    case kNext: return settings_message(sm::NextHotkeyEdited{std::move(text)});
    case kBack: return settings_message(sm::BackHotkeyEdited{std::move(text)});
    case kExit: break;
    case kInputCount: break;
  }
  return settings_message(sm::ExitHotkeyEdited{std::move(text)});
}

Message submitted(Input input) {
  switch (input) {
    case kOrder: return settings_message(sm::RozuOrderSubmitted{});
    case kX:
    case kY: return settings_message(sm::PositionSubmitted{});
    case kNext: return settings_message(sm::NextHotkeySubmitted{});
    case kBack: return settings_message(sm::BackHotkeySubmitted{});
    case kExit: break;
    case kInputCount: break;
  }
  return settings_message(sm::ExitHotkeySubmitted{});
}

ImVec4 raised(ImVec4 c) {
  return ImVec4(std::min(c.x + 0.15f, 1.0f), std::min(c.y + 0.15f, 1.0f), std::min(c.z + 0.15f, 1.0f), c.w);
}

class Panel {
 public:
  Panel(const TarvoRozu& state, float width, ViewContext& ctx)
      : state_(state), ctx_(ctx), s_(ctx.scale), width_(width), inner_(width - 2 * kPadding) {
    conflict_ = draft_conflict(state.draft);
  }

  void draw() {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const ImVec2 min(0, state_.bar_height * s_);
    const ImVec2 max(width_ * s_, std::max(display.y, min.y));
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, rgb(30, 30, 30), 4.0f * s_);
    draw->AddRect(min, max, rgb(60, 60, 60), 4.0f * s_, 0, 1.0f * s_);
    record(ctx_, DrawnItem{"panel", 0, min, max, false, std::nullopt, {}, 0});

    // Esc does what Cancelar does, wherever the keyboard focus is; while the
    // save asks, it is the question's Cancelar, and Enter its "Guardar de
    // todos modos".
    const bool asking = state_.unconfirmed_save.has_value();
    const int escape = ImGui::GetKeyIndex(ImGuiKey_Escape);
    if (escape >= 0 && ImGui::IsKeyPressed(escape, false)) {
      ctx_.messages.push_back(asking ? settings_message(sm::ExitlessSaveCancelled{})
                                     : settings_message(sm::CloseSettings{}));
    }
    if (asking) {
      for (const ImGuiKey_ key : {ImGuiKey_Enter, ImGuiKey_KeyPadEnter}) {
        const int enter = ImGui::GetKeyIndex(key);
        if (enter >= 0 && ImGui::IsKeyPressed(enter, false)) {
          ctx_.messages.push_back(settings_message(sm::ExitlessSaveConfirmed{}));
          break;
        }
      }
    }

    // Enter in an input asked for the next one: the one after the input last submitted.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID last_key = ImGui::GetID("##last_submitted");
    if (ctx_.focus_next) {
      const int last = storage->GetInt(last_key, kExit);
      if (last != kNoInput) focus_ = (last + 1) % kInputCount;
    }
    // A refused Enter: the first red field takes the keyboard focus, which
    // scrolls it into view.
    const ImGuiID refused_seen = ImGui::GetID("##refused_enters_seen");
    reveal_ = static_cast<std::uint32_t>(storage->GetInt(refused_seen, 0)) != state_.refused_enters;
    storage->SetInt(refused_seen, static_cast<int>(state_.refused_enters));

    // Everything below the bar scrolls when the window, kept inside the
    // screen's work area, is shorter than the panel.
    ImGui::SetCursorPos(min);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarSize, 10.0f * s_);
    ImGui::PushStyleVar(ImGuiStyleVar_ScrollbarRounding, 3.0f * s_);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, vec(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarBg, vec(30, 30, 30));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrab, vec(85, 85, 85));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabHovered, vec(110, 110, 110));
    ImGui::PushStyleColor(ImGuiCol_ScrollbarGrabActive, vec(130, 130, 130));
    ImGui::BeginChild("##panel_body", ImVec2(max.x - min.x, std::max(1.0f, max.y - min.y)), false,
                      ImGuiWindowFlags_NoSavedSettings);
    // With the scroll bar shown, the content keeps clear of it.
    inner_ = std::min(width_ - 2 * kPadding, logical(ImGui::GetContentRegionAvail().x) - 2 * kPadding);

    // While the save asks, the fields wait: the question is about them as they are.
    const ImGuiID asked_key = ImGui::GetID("##asked");
    if (asking && storage->GetInt(asked_key, 0) == 0) ImGui::ClearActiveID();
    storage->SetInt(asked_key, asking ? 1 : 0);
    y_ = kPadding;
    ImGui::BeginDisabled(asking);
    notice_line();
    label("Zozu order:", 11);
    y_ += kSpacing;
    y_ += input(kOrder, "Orden (ej: Char1, Char2)", state_.draft.rozu_order_text, kPadding, inner_, 12, 4,
                default_look());
    y_ += kSpacing;
    position_block();
    y_ += kSpacing;
    label("Hotkeys MOD+KEY (Edit and press Enter to save):", 11);
    for (const auto& row : kHotkeyRows) {
      y_ += kSpacing;
      hotkey_row(row);
    }
    y_ += kSpacing;
    colour_block();
    y_ += kSpacing;
    error_line();
    y_ += kSpacing;
    ImGui::EndDisabled();
    if (asking) {
      exitless_question();
    } else {
      buttons();
    }
    y_ += kSpacing;
    ImGui::BeginDisabled(asking);
    more_options();
    ImGui::EndDisabled();
    y_ += kSpacing;
    version_line();
    // The content's extent, so the body knows how far it scrolls.
    ImGui::SetCursorPos(at(0, y_));
    ImGui::Dummy(ImVec2(1.0f, kPadding * s_));
    const bool scrolls = ImGui::GetScrollMaxY() > 0.0f;
    ImGui::EndChild();
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    if (scrolls) {
      record(ctx_, DrawnItem{"scroll", 0, min, max, false, std::nullopt, {}, 0});
    }

    if (submitted_) storage->SetInt(last_key, *submitted_);
  }

 private:
  struct FontScope {
    FontScope(const ViewContext& ctx, float size) : font(ctx.fonts ? ctx.fonts->get(size) : nullptr) {
      if (font) ImGui::PushFont(font);
    }
    ~FontScope() {
      if (font) ImGui::PopFont();
    }
    ImFont* font;
  };

  static Look default_look() { return {vec(45, 45, 45), vec(80, 80, 80), 1.0f}; }

  ImVec2 at(float x, float y) const { return ImVec2(x * s_, y * s_); }
  float logical(float physical) const { return physical / s_; }

  // A text at (x, y); returns its height. Wraps at `wrap` logical pixels when given.
  float text(const std::string& t, float x, float y, float size, ImVec4 colour, const char* kind, float wrap = 0,
             std::optional<Rgb> recorded = std::nullopt) {
    FontScope font(ctx_, size);
    ImGui::SetCursorPos(at(x, y));
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    if (wrap > 0) ImGui::PushTextWrapPos((x + wrap) * s_);
    ImGui::TextUnformatted(t.c_str(), t.c_str() + t.size());
    if (wrap > 0) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    record(ctx_, DrawnItem{kind, 0, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), false, recorded, t, size});
    return logical(ImGui::GetItemRectSize().y);
  }

  // After a start that found config.json damaged, and while the system
  // refuses keys: what happened, in red.
  void notice_line() {
    if (state_.config_notice) {
      y_ += text(*state_.config_notice, kPadding, y_, 10, vec(255, 110, 110), "notice", inner_, Rgb{255, 110, 110});
      y_ += kSpacing;
    }
    const std::vector<InactiveKey> inactive =
        state_.config ? inactive_keys(state_.config->read(), state_.refused_keys) : std::vector<InactiveKey>{};
    if (const std::optional<std::string> keys = inactive_keys_notice(inactive)) {
      y_ += text(*keys, kPadding, y_, 10, vec(255, 110, 110), "notice", inner_, Rgb{255, 110, 110});
      y_ += kSpacing;
    }
  }

  // The line under a field whose key is not active: why.
  void reason_line(std::optional<RefusalReason> reason, float x) {
    if (!reason) return;
    const std::string why = refusal_text(*reason);
    // Under the field, or as far left as the panel's edge needs.
    x = std::max(kPadding, std::min(x, kPadding + inner_ - text_width(why, 10)));
    text(why, x, y_ + 1, 10, vec(255, 100, 100), "reason", 0, Rgb{255, 100, 100});
    y_ += kReasonLineHeight;
  }

  void label(const char* t, float size) { y_ += text(t, kPadding, y_, size, kPanelText, "label", inner_); }

  float text_width(const std::string& t, float size) const {
    FontScope font(ctx_, size);
    return logical(ImGui::CalcTextSize(t.c_str()).x);
  }

  // A one-line text input; returns its height.
  float input(Input which, const char* placeholder, const std::string& value, float x, float width, float size,
              float padding, const Look& look, const char* tooltip = nullptr, bool captures = false) {
    if (focus_ && *focus_ == which && !revealed_) ImGui::SetKeyboardFocusHere();
    const Typed typed = text_input(std::string("##") + kInputNames[which], kInputNames[which], placeholder, value, x,
                                   width, size, padding, look, tooltip, 1, captures);
    if (typed.text) ctx_.messages.push_back(edited(which, *typed.text));
    if (typed.enter) {
      ctx_.messages.push_back(submitted(which));
      submitted_ = which;
    }
    return typed.height;
  }

  struct Typed {
    float height = 0;
    std::optional<std::string> text;  // the new text, when it changed
    bool enter = false;
  };

  // A text input drawn with its look, recorded as "input" named `name`. With
  // `lines` above 1 it takes several lines (Enter then starts a new one).
  // A combination a text field cannot type, pressed now, in its written form:
  // a key with CTRL or ALT (but CTRL's editing keys), F13-F24, or the middle
  // or a side mouse button.
  static std::optional<std::string> pressed_combination() {
    const ImGuiIO& io = ImGui::GetIO();
    std::string mods;
    if (io.KeyCtrl) mods += "CTRL+";
    if (io.KeyAlt) mods += "ALT+";
    if (io.KeyShift) mods += "SHIFT+";
    for (int button = 2; button <= 4; ++button) {
      if (ImGui::IsMouseClicked(button)) return mods + "MOUSE" + std::to_string(button + 1);
    }
    for (int vk = 0x30; vk <= 0x87; ++vk) {
      std::string key;
      if (vk <= 0x39 || (vk >= 0x41 && vk <= 0x5A)) {
        key = std::string(1, static_cast<char>(vk));
      } else if (vk >= 0x70) {
        key = "F" + std::to_string(vk - 0x70 + 1);
      } else {
        continue;
      }
      if (!ImGui::IsKeyPressed(vk, false)) continue;
      if (!io.KeyCtrl && !io.KeyAlt && vk < 0x7C) continue;  // typing types
      if (io.KeyCtrl && !io.KeyAlt && std::string_view("ACVXZY").find(key) != std::string_view::npos && key.size() == 1) {
        continue;  // the editing keys keep their work
      }
      return mods + key;
    }
    return std::nullopt;
  }

  // `captures`: a hotkey field, where a pressed combination replaces the text.
  Typed text_input(const std::string& id, const std::string& name, const char* placeholder, const std::string& value,
                   float x, float width, float size, float padding, const Look& look, const char* tooltip = nullptr,
                   int lines = 1, bool captures = false) {
    // A field that took a combination gets the keyboard back with its new text.
    ImGuiStorage* storage = ImGui::GetStateStorage();
    const ImGuiID self = ImGui::GetID(id.c_str());
    const ImGuiID refocus = ImGui::GetID("##refocus");
    if (captures && storage->GetInt(refocus, 0) == static_cast<int>(self)) {
      ImGui::SetKeyboardFocusHere();
      storage->SetInt(refocus, 0);
    }
    std::array<char, 1024> buffer{};
    const std::size_t n = std::min(value.size(), buffer.size() - 1);
    std::memcpy(buffer.data(), value.data(), n);

    FontScope font(ctx_, size);
    ImGui::SetCursorPos(at(x, y_));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(padding * s_, padding * s_));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3.0f * s_);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, look.border_width * s_);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, look.background);
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, look.background);
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, look.background);
    ImGui::PushStyleColor(ImGuiCol_Border, look.border);
    ImGui::PushStyleColor(ImGuiCol_TextDisabled, vec(120, 120, 120));  // the placeholder
    ImGui::PushStyleColor(ImGuiCol_Text, vec(230, 230, 230));
    ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, vec(100, 150, 255, 0.3f));
    ImGui::SetNextItemWidth(width * s_);
    bool enter = false;
    if (lines > 1) {
      const float height = (ImGui::GetTextLineHeight() * static_cast<float>(lines)) + 2 * padding * s_;
      ImGui::InputTextMultiline(id.c_str(), buffer.data(), buffer.size(), ImVec2(width * s_, height));
    } else {
      enter = ImGui::InputTextWithHint(id.c_str(), placeholder, buffer.data(), buffer.size(),
                                       ImGuiInputTextFlags_EnterReturnsTrue);
    }
    // After a refused Enter a red field takes the focus, over the input that
    // Enter moved it to (the last request wins): the one where Enter was
    // pressed when it is red, else the first red one.
    const ImGuiID last_enter = ImGui::GetID("##last_enter");
    if (look.red && reveal_ && !enter_field_revealed_ &&
        (!revealed_ || storage->GetInt(last_enter, 0) == static_cast<int>(self))) {
      ImGui::SetKeyboardFocusHere(-1);
      revealed_ = true;
      enter_field_revealed_ = storage->GetInt(last_enter, 0) == static_cast<int>(self);
    }
    if (enter) storage->SetInt(last_enter, static_cast<int>(self));
    ImGui::PopStyleColor(7);
    ImGui::PopStyleVar(3);

    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    Typed typed;
    typed.enter = enter;
    if (std::strcmp(buffer.data(), value.c_str()) != 0) typed.text = std::string(buffer.data());
    if (captures && ImGui::IsItemActive()) {
      ctx_.hotkey_field_active = true;
      if (std::optional<std::string> combination = pressed_combination()) {
        typed.text = std::move(combination);
        ImGui::ClearActiveID();  // the widget's own copy of the text goes ...
        storage->SetInt(refocus, static_cast<int>(self));  // ... and it is focused again next frame
      }
    }
    const ImVec4& b = look.border;
    record(ctx_, DrawnItem{"input", 0, min, max, false,
                           Rgb{static_cast<std::uint8_t>(b.x * 255.0f + 0.5f), static_cast<std::uint8_t>(b.y * 255.0f + 0.5f),
                               static_cast<std::uint8_t>(b.z * 255.0f + 0.5f)},
                           name, size, look.border_width});
    if (lines == 1 && value.empty() && placeholder && *placeholder) {
      record(ctx_, DrawnItem{"placeholder", 0, min, max, false, Rgb{120, 120, 120}, placeholder, size, 0});
    }
    if (tooltip && ImGui::IsItemHovered()) tooltip_below(ctx_, min, max, tooltip, 0, 10.0f);
    typed.height = logical(max.y - min.y);
    return typed;
  }

  void position_block() {
    label("Position:", 11);
    y_ += 2;
    const float h = input(kX, "X", state_.draft.x_text, kPadding, 60, 12, 4, default_look());
    input(kY, "Y", state_.draft.y_text, kPadding + 60 + 4, 60, 12, 4, default_look());
    y_ += h + 2;
    drag_handle();
  }

  void drag_handle() {
    const std::string t = "\xE2\x8B\xAE\xE2\x8B\xAE Arrastrar";  // ⋮⋮
    FontScope font(ctx_, 10);
    const ImVec2 measured = ImGui::CalcTextSize(t.c_str());
    const ImVec2 size(measured.x + 16 * s_, measured.y + 8 * s_);
    ImGui::SetCursorPos(at(kPadding, y_));
    ImGui::InvisibleButton("##drag_handle", size);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    if (ImGui::IsItemActivated()) ctx_.messages.push_back(Message{msg::DragWindow{}});
    if (ImGui::IsItemDeactivated()) ctx_.messages.push_back(Message{msg::DragReleased{}});
    ImDrawList* draw = ImGui::GetWindowDrawList();
    draw->AddRectFilled(min, max, rgb(70, 70, 70), 3 * s_);
    draw->AddRect(min, max, rgb(90, 90, 90), 3 * s_, 0, 1 * s_);
    draw->AddText(ImVec2(min.x + 8 * s_, min.y + 4 * s_), rgb(180, 180, 180), t.c_str());
    record(ctx_, DrawnItem{"handle", 0, min, max, false, Rgb{70, 70, 70}, t, 10, 1});
    y_ += logical(max.y - min.y);
  }

  // A hotkey input's look: red when the text cannot be registered, its key
  // is one of the two bindings of a key used twice, or the system refused it.
  static Look hotkey_look(bool valid) {
    return valid ? Look{vec(45, 45, 45), vec(80, 80, 80), 1.0f} : Look{vec(45, 45, 45), vec(220, 60, 60), 2.0f, true};
  }

  void hotkey_row(const HotkeyRow& row) {
    const float label_height = text(row.label, kPadding, y_, 10, kPanelText, "label");
    const float x = kPadding + text_width(row.label, 10) + 4;
    const std::string& value = state_.draft.*row.value;
    const std::optional<RefusalReason> refused = field_refusal(value, state_.refused_keys);
    const bool valid = is_valid_hotkey_text(value) && !in_conflict(UseKind::Hotkey, action_of(row.input), {}) && !refused;
    const float input_height =
        input(row.input, row.placeholder, value, x, 100, 11, 3, hotkey_look(valid), row.tooltip, /*captures=*/true);
    y_ += std::max(label_height, input_height);
    reason_line(refused, x);
  }

  static HotkeyAction action_of(Input input) {
    return input == kBack ? HotkeyAction::BackWindow : input == kExit ? HotkeyAction::Exit : HotkeyAction::NextWindow;
  }

  // Whether a binding is one of the two of the first key bound twice: a hotkey
  // by its action, a character by its name, a group (either key) by its name.
  bool in_conflict(UseKind kind, HotkeyAction action, std::string_view owner) const {
    if (!conflict_) return false;
    for (const BindingUse* use : {&conflict_->first, &conflict_->second}) {
      switch (kind) {
        case UseKind::Hotkey:
          if (use->kind == UseKind::Hotkey && use->action == action) return true;
          break;
        case UseKind::Character:
          if (use->kind == UseKind::Character && use->owner == owner) return true;
          break;
        case UseKind::GroupNext:
        case UseKind::GroupBack:
          if (use->kind == UseKind::GroupNext || use->kind == UseKind::GroupBack) return true;
          break;
        case UseKind::ToggleBar:
          if (use->kind == UseKind::ToggleBar) return true;
          break;
        case UseKind::Extra:
          break;  // the file's extra keys have no input
      }
    }
    return false;
  }

  // "Más opciones": a header that opens the area below the buttons, then the
  // switches, the show/hide key, the names never minimised, a key per
  // character and the groups, one per line.
  void more_options() {
    const char* arrow = state_.more_options_open ? "\xE2\x96\xBE" : "\xE2\x96\xB8";  // ▾ / ▸
    const std::string title = std::string(arrow) + " M\xC3\xA1s opciones";
    {
      FontScope font(ctx_, 11);
      ImGui::SetCursorPos(at(kPadding, y_));
      const ImVec2 measured = ImGui::CalcTextSize(title.c_str());
      ImGui::InvisibleButton("##more_options", ImVec2(measured.x, measured.y));
      const ImVec2 min = ImGui::GetItemRectMin();
      const ImVec2 max = ImGui::GetItemRectMax();
      if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
      if (ImGui::IsItemClicked()) ctx_.messages.push_back(settings_message(sm::MoreOptionsToggled{}));
      ImGui::GetWindowDrawList()->AddText(min, rgb(180, 180, 180), title.c_str());
      record(ctx_, DrawnItem{"more", 0, min, max, state_.more_options_open, Rgb{180, 180, 180}, title, 11, 0});
      y_ += logical(max.y - min.y);
    }
    if (!state_.more_options_open) return;

    y_ += kSpacing;
    switch_row("Hotkeys solo con el juego delante", state_.draft.hotkeys_only_in_game,
               [](bool on) { return settings_message(sm::OnlyInGameToggled{on}); });
    y_ += 4;
    switch_row("Restaurar clientes minimizados", state_.draft.restore_minimized,
               [](bool on) { return settings_message(sm::RestoreMinimizedToggled{on}); });
    y_ += 4;
    switch_row("Ocultar la barra fuera del juego", state_.draft.hide_when_not_in_game,
               [](bool on) { return settings_message(sm::HideOutsideGameToggled{on}); });
    y_ += 4;
    switch_row("Minimizar los otros clientes al cambiar", state_.draft.minimize_inactive,
               [](bool on) { return settings_message(sm::MinimizeInactiveToggled{on}); });
    y_ += 4;
    switch_row("Marcar el cliente que pide atenci\xC3\xB3n", state_.draft.attention_marks,
               [](bool on) { return settings_message(sm::AttentionMarksToggled{on}); });
    y_ += 4;
    // Bringing a client forward needs the marks turned on.
    ImGui::BeginDisabled(!state_.draft.attention_marks);
    switch_row("Traer al frente el cliente que pide atenci\xC3\xB3n", state_.draft.focus_on_attention,
               [](bool on) { return settings_message(sm::FocusOnAttentionToggled{on}); });
    ImGui::EndDisabled();
    y_ += 4;
    switch_row("Icono en el \xC3\xA1rea de notificaci\xC3\xB3n", state_.draft.tray_icon,
               [](bool on) { return settings_message(sm::TrayIconToggled{on}); });
    y_ += 4;
    // The registry's word, as last read.
    switch_row("Iniciar con Windows", state_.start_with_windows,
               [](bool on) { return settings_message(sm::StartWithWindowsToggled{on}); });
    y_ += kSpacing;
    toggle_key_row();
    y_ += kSpacing;
    label("No minimizar (ej: Char1, Char2):", 11);
    y_ += 2;
    {
      const Typed typed = text_input("##never_minimize", "never_minimize", "", state_.draft.never_minimize_text,
                                     kPadding, inner_, 11, 3, default_look());
      if (typed.text) ctx_.messages.push_back(settings_message(sm::NeverMinimizeEdited{*typed.text}));
      y_ += typed.height;
    }
    y_ += kSpacing;
    label("Tecla por personaje:", 11);
    const std::vector<std::string> names = character_key_names(state_);
    if (names.empty()) {
      y_ += 2;
      y_ += text("(sin personajes activos)", kPadding, y_, 10, vec(100, 100, 100), "empty");
    }
    for (const std::string& name : names) {
      y_ += 4;
      character_key_row(name);
    }
    y_ += kSpacing;
    label("Grupos (Nombre: A, B = CTRL+1 / CTRL+2):", 11);
    y_ += 2;
    const std::optional<RefusalReason> groups_refused = groups_refusal(state_.draft.cycle_groups_text, state_.refused_keys);
    const bool groups_valid = parse_groups_text(state_.draft.cycle_groups_text).has_value() &&
                              !in_conflict(UseKind::GroupNext, HotkeyAction::NextWindow, {}) && !groups_refused;
    const Typed typed = text_input("##groups", "groups", "", state_.draft.cycle_groups_text, kPadding, inner_, 11, 3,
                                   hotkey_look(groups_valid), nullptr, 4);
    if (typed.text) ctx_.messages.push_back(settings_message(sm::CycleGroupsEdited{*typed.text}));
    y_ += typed.height;
    reason_line(groups_refused, kPadding);
  }

  void switch_row(const char* label_text, bool on, Message (*toggled)(bool)) {
    FontScope font(ctx_, 10);
    ImGui::SetCursorPos(at(kPadding, y_));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(2 * s_, 2 * s_));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3 * s_);
    ImGui::PushStyleColor(ImGuiCol_FrameBg, vec(45, 45, 45));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, vec(60, 60, 60));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, vec(60, 60, 60));
    ImGui::PushStyleColor(ImGuiCol_CheckMark, vec(67, 160, 71));
    ImGui::PushStyleColor(ImGuiCol_Text, kPanelText);
    bool value = on;
    const bool pressed = ImGui::Checkbox(label_text, &value);
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(2);
    if (pressed) ctx_.messages.push_back(toggled(value));
    record(ctx_, DrawnItem{"switch", 0, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), on, std::nullopt, label_text,
                           10, 0});
    y_ += logical(ImGui::GetItemRectSize().y);
  }

  // The key that hides and shows the bar.
  void toggle_key_row() {
    const char* title = "Mostrar/ocultar barra:";
    const float row_y = y_;
    const float x = std::max(kPadding + text_width(title, 10) + 4, kPadding + 90);
    const std::string& value = state_.draft.toggle_bar_text;
    const std::optional<RefusalReason> refused = field_refusal(value, state_.refused_keys);
    const bool valid =
        is_valid_option_key_text(value) && !in_conflict(UseKind::ToggleBar, HotkeyAction::NextWindow, {}) && !refused;
    const Typed typed = text_input("##toggle_bar", "toggle_bar", kNoKey, value, x, 100, 11, 3, hotkey_look(valid),
                                   "Mods: ALT, CTRL, SHIFT\nEg: CTRL+F12", 1, /*captures=*/true);
    const float label_height = text(title, kPadding, row_y + (typed.height - 10) / 2, 10, kPanelText, "label");
    if (typed.text) ctx_.messages.push_back(settings_message(sm::ToggleBarHotkeyEdited{*typed.text}));
    if (typed.enter) {
      ctx_.messages.push_back(settings_message(sm::ToggleBarHotkeySubmitted{}));
      submitted_ = kNoInput;
    }
    y_ = row_y + std::max(label_height, typed.height);
    reason_line(refused, x);
  }

  void character_key_row(const std::string& name) {
    const std::string value = character_hotkey_text(state_.draft, name);
    const std::optional<RefusalReason> refused = field_refusal(value, state_.refused_keys);
    const bool valid =
        is_valid_option_key_text(value) && !in_conflict(UseKind::Character, HotkeyAction::NextWindow, name) && !refused;
    const float x = std::max(kPadding + text_width(name, 10) + 4, kPadding + 90);
    const float row_y = y_;
    const Typed typed = text_input("##key_" + name, "key:" + name, kNoKey, value, x, 100, 11, 3, hotkey_look(valid),
                                   "Mods: ALT, CTRL, SHIFT\nEg: ALT+F1", 1, /*captures=*/true);
    const float name_height = text(name, kPadding, row_y + (typed.height - 10) / 2, 10, kPanelText, "name");
    if (typed.text) ctx_.messages.push_back(settings_message(sm::CharacterHotkeyEdited{name, *typed.text}));
    if (typed.enter) {
      ctx_.messages.push_back(settings_message(sm::CharacterHotkeySubmitted{}));
      submitted_ = kNoInput;
    }
    y_ = row_y + std::max(name_height, typed.height);
    reason_line(refused, x);
  }

  void colour_block() {
    label("Colores de personajes:", 11);
    const auto names = colour_names(state_.instances);
    if (names.empty()) {
      y_ += 2;
      y_ += text("(sin personajes activos)", kPadding, y_, 10, vec(100, 100, 100), "empty");
      return;
    }
    // One column for the names, as wide as the longest one allows: the
    // swatches of every row start at the same place.
    constexpr float kSwatches = (kSwatch + 2) * (static_cast<float>(PALETTE.size()) + 1);
    const float marker_w = std::max(text_width("\xE2\x97\x8F", 12), text_width("\xE2\x97\x8B", 12));
    float names_w = 0;
    for (const auto& name : names) names_w = std::max(names_w, text_width(name, 10));
    names_w = std::min(names_w, std::max(20.0f, inner_ - marker_w - 8 - kSwatches));
    for (const auto& name : names) {
      y_ += 4;
      colour_row(name, marker_w, names_w);
    }
  }

  void colour_row(const std::string& name, float marker_w, float names_w) {
    const auto it = state_.character_colors.find(name);
    const std::uint8_t value = it == state_.character_colors.end() ? 0 : it->second;
    const auto colour = palette_color(value);
    const std::uint8_t selected = colour ? value : 0;

    const float marker_h = 12;  // the line heights of the children
    const float name_h = 10;
    const float row_h = std::max({marker_h, name_h, kSwatch});
    float x = kPadding;
    const char* marker = colour ? "\xE2\x97\x8F" : "\xE2\x97\x8B";  // ● / ○
    text(marker, x, y_ + (row_h - marker_h) / 2, 12, colour ? vec(*colour) : vec(100, 100, 100), "marker", 0,
         colour ? *colour : Rgb{100, 100, 100});
    x += marker_w + 4;
    {
      // A name longer than the column is cut at its edge.
      ImDrawList* draw = ImGui::GetWindowDrawList();
      const ImVec2 origin = ImGui::GetWindowPos();
      const ImVec2 clip_min(origin.x + x * s_, origin.y - ImGui::GetScrollY() + y_ * s_);
      draw->PushClipRect(clip_min, ImVec2(clip_min.x + names_w * s_, clip_min.y + row_h * s_), true);
      text(name, x, y_ + (row_h - name_h) / 2, 10, kPanelText, "name");
      draw->PopClipRect();
    }
    x += names_w + 4;

    ImGui::PushID(name.c_str());
    for (std::uint8_t v = 0; v <= PALETTE.size(); ++v) {
      const Rgb base = v == 0 ? Rgb{70, 70, 70} : PALETTE[v - 1];
      swatch(name, v, base, v == selected, x, y_ + (row_h - kSwatch) / 2);
      x += kSwatch + 2;
    }
    ImGui::PopID();
    y_ += row_h;
  }

  void swatch(const std::string& name, std::uint8_t v, Rgb base, bool selected, float x, float y) {
    const float border = selected ? 1.5f : 0.5f;
    FontScope font(ctx_, v == 0 ? 9 : 1);
    ImGui::SetCursorPos(at(x, y));
    ImGui::PushID(v);
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3 * s_);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, border * s_);
    ImGui::PushStyleColor(ImGuiCol_Button, vec(base));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, raised(vec(base)));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, raised(vec(base)));
    // Only "no colour" carries a sign: the ×.
    ImGui::PushStyleColor(ImGuiCol_Text, v == 0 ? vec(210, 210, 210) : vec(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_Border, selected ? vec(255, 255, 255) : vec(80, 80, 80));
    const bool pressed = ImGui::Button(v == 0 ? "\xC3\x97" : "", ImVec2(kSwatch * s_, kSwatch * s_));  // ×
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
    ImGui::PopID();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    if (pressed) ctx_.messages.push_back(settings_message(sm::CharacterColorChosen{name, v}));
    if (ImGui::IsItemHovered()) tooltip_below(ctx_, min, max, colour_name(v), 0, 10.0f);
    record(ctx_, DrawnItem{"swatch", v, min, max, selected, base, name, v == 0 ? 9.0f : 1.0f, border});
  }

  void error_line() {
    const std::string t = state_.settings_error.value_or("");
    y_ += text(t, kPadding, y_, 10, vec(255, 100, 100), "error", inner_, Rgb{255, 100, 100});
  }

  // Guardar and Cancelar; "Salir", which ends the program, apart at the right.
  void buttons() {
    const float h = button("Guardar", kPadding, {46, 125, 50}, {67, 160, 71}, settings_message(sm::SaveSettings{}));
    const float w = text_width("Guardar", 11) + 20;
    button("Cancelar", kPadding + w + 8, {97, 97, 97}, {117, 117, 117}, settings_message(sm::CloseSettings{}));
    const float exit_w = text_width("Salir", 11) + 20;
    button("Salir", kPadding + inner_ - exit_w, {120, 45, 45}, {160, 60, 60}, settings_message(sm::ExitRequested{}));
    y_ += h;
  }

  // In the place of the buttons: the save would leave no way out but "Salir".
  // Enter answers "Guardar de todos modos", Esc "Cancelar".
  void exitless_question() {
    y_ += text("Sin tecla Exit ni icono, solo \"Salir\" de este panel cerrar\xC3\xA1 el programa.", kPadding, y_, 10,
               vec(255, 110, 110), "question", inner_, Rgb{255, 110, 110});
    y_ += 4;
    ImGui::PushID("##answer");
    const float h = button("Guardar de todos modos", kPadding, {160, 50, 50}, {190, 65, 65},
                           settings_message(sm::ExitlessSaveConfirmed{}));
    const float w = text_width("Guardar de todos modos", 11) + 20;
    button("Cancelar", kPadding + w + 8, {97, 97, 97}, {117, 117, 117}, settings_message(sm::ExitlessSaveCancelled{}));
    ImGui::PopID();
    y_ += h;
  }

  void version_line() {
    y_ += text("Tarvo Zozu " TARVO_VERSION, kPadding, y_, 10, vec(120, 120, 120), "version", 0, Rgb{120, 120, 120});
  }

  float button(const char* label, float x, Rgb normal, Rgb hovered, Message message) {
    FontScope font(ctx_, 11);
    ImGui::SetCursorPos(at(x, y_));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(10 * s_, 5 * s_));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 3 * s_);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_Button, vec(normal));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, vec(hovered));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, vec(hovered));
    ImGui::PushStyleColor(ImGuiCol_Text, vec(255, 255, 255));
    const bool pressed = ImGui::Button(label);
    const bool is_hovered = ImGui::IsItemHovered();
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar(3);
    if (pressed) ctx_.messages.push_back(std::move(message));
    record(ctx_, DrawnItem{"button", 0, ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), is_hovered,
                           is_hovered ? hovered : normal, label, 11, 0});
    return logical(ImGui::GetItemRectSize().y);
  }

  const TarvoRozu& state_;
  ViewContext& ctx_;
  float s_;
  float width_;
  float inner_;
  float y_ = 0;
  std::optional<int> focus_;
  std::optional<int> submitted_;
  bool reveal_ = false;    // a refused Enter to show
  bool revealed_ = false;  // a red field took the focus
  bool enter_field_revealed_ = false;  // the one where Enter was pressed
  std::optional<HotkeyConflict> conflict_;
};

}  // namespace

std::vector<std::string> colour_names(const std::vector<TabInstance>& instances) {
  std::vector<std::string> names;
  for (const auto& t : instances) {
    if (t.char_name && std::find(names.begin(), names.end(), *t.char_name) == names.end()) names.push_back(*t.char_name);
  }
  return names;
}

std::string colour_name(std::uint8_t value) {
  static constexpr std::array<const char*, 11> kNames{
      "Sin color", "Rojo", "Naranja", "Amarillo", "Verde", "Turquesa", "Azul", "Violeta", "Rosa", "Blanco", "Dorado"};
  return value < kNames.size() ? kNames[value] : std::string("Sin color");
}

void settings_panel(const TarvoRozu& state, float width, ViewContext& ctx) { Panel(state, width, ctx).draw(); }

}  // namespace tarvo
