// The settings panel drawn in a headless Dear ImGui context: layout, the
// hotkey borders, the colour rows, the error line and the messages it sends.
#include <gtest/gtest.h>

#include <imgui.h>

#include "models/config_store.hpp"
#include "models/options.hpp"
#include "support/headless_view.hpp"
#include "views/settings/panel.hpp"

namespace tarvo {
namespace {

using testing::HeadlessView;

TabInstance panel_tab(WindowId id, std::optional<std::string> name) {
  return TabInstance{id, name ? *name + " - Warden - 3.1 - Release" : "Tarvo", false, name};
}

class PanelView : public ::testing::Test {
 protected:
  PanelView() {
    state.settings_open = true;
    ImGui::GetIO().KeyMap[ImGuiKey_Enter] = 13;
  }
  void show(std::vector<TabInstance> tabs) {
    state.instances = std::move(tabs);
    state.bar_width = bar_width_for(state.instances.size());
  }
  std::vector<DrawnItem> frame(bool focus_next = false) { return headless.frame(state, focus_next); }
  std::vector<DrawnItem> of_kind(const std::string& kind) { return HeadlessView::of_kind(frame(), kind); }
  DrawnItem input(const std::string& name) {
    for (const auto& i : of_kind("input")) {
      if (i.text == name) return i;
    }
    ADD_FAILURE() << "no input " << name;
    return {};
  }
  static ImVec2 centre(const DrawnItem& i) { return ImVec2((i.min.x + i.max.x) / 2, (i.min.y + i.max.y) / 2); }
  void press_enter() {
    ImGuiIO& io = ImGui::GetIO();
    io.KeysDown[13] = true;
    frame();
    io.KeysDown[13] = false;
    frame();
  }
  template <class M>
  std::vector<M> sent_settings() const {
    std::vector<M> out;
    for (const auto& m : headless.sent) {
      if (auto* s = std::get_if<msg::Settings>(&m)) {
        if (auto* x = std::get_if<M>(&s->message)) out.push_back(*x);
      }
    }
    return out;
  }

  HeadlessView headless{ImVec2(600, 900)};
  TarvoRozu state;
};

TEST_F(PanelView, LayoutWidthsAndEverythingInsideTheOpenSize) {
  struct Case {
    std::size_t tabs;
    float width;
  };
  for (const Case c : {Case{0, 270.0f}, Case{8, 304.5f}}) {
    std::vector<TabInstance> tabs;
    for (std::size_t i = 0; i < c.tabs; ++i) tabs.push_back(panel_tab(static_cast<WindowId>(i + 1), "N" + std::to_string(i)));
    show(tabs);
    const auto drawn = frame();
    const auto panel = HeadlessView::of_kind(drawn, "panel");
    ASSERT_EQ(panel.size(), 1u);
    EXPECT_FLOAT_EQ(panel[0].min.y, 37.0f);
    EXPECT_FLOAT_EQ(panel[0].max.x, c.width);
    const auto order = input("order");
    EXPECT_FLOAT_EQ(order.min.x, 8.0f);
    EXPECT_NEAR(order.max.x - order.min.x, c.width - 16, 1.0f);  // whole pixels
    EXPECT_FLOAT_EQ(input("x").max.x - input("x").min.x, 60.0f);
    EXPECT_FLOAT_EQ(input("y").min.x, input("x").max.x + 4);
    EXPECT_FLOAT_EQ(input("y").max.x - input("y").min.x, 60.0f);
    for (const char* name : {"next", "back", "exit"}) EXPECT_FLOAT_EQ(input(name).max.x - input(name).min.x, 100.0f);
    const auto buttons = HeadlessView::of_kind(drawn, "button");
    ASSERT_EQ(buttons.size(), 3u);
    EXPECT_EQ(buttons[0].text, "Guardar");
    EXPECT_EQ(buttons[1].text, "Cancelar");
    EXPECT_EQ(buttons[2].text, "Salir");
    EXPECT_FLOAT_EQ(buttons[1].min.x, buttons[0].max.x + 8);
    EXPECT_NEAR(buttons[2].max.x, c.width - 8, 1.0f);  // apart, at the right edge
    EXPECT_FLOAT_EQ(buttons[2].min.y, buttons[0].min.y);
    EXPECT_EQ(buttons[0].color, (Rgb{46, 125, 50}));
    EXPECT_EQ(buttons[1].color, (Rgb{97, 97, 97}));
    EXPECT_EQ(buttons[2].color, (Rgb{120, 45, 45}));
    // The window's open height holds the whole panel, one row per name included.
    const float bottom = layout_size(state).height;
    for (const auto& item : drawn) {
      if (item.kind != "tooltip" && item.kind != "panel") {
        EXPECT_LE(item.max.y, bottom - 8) << item.kind << " " << item.text;
      }
      EXPECT_LE(item.max.x, c.width) << item.kind << " " << item.text;
    }
  }
}

TEST_F(PanelView, HotkeyBordersFollowTheTextOnEveryFrame) {
  struct Case {
    const char* text;
    Rgb border;
    float width;
  };
  const Case cases[] = {
      {"ALT+SHIFT+1", {80, 80, 80}, 1.0f}, {"", {80, 80, 80}, 1.0f},        {"CONTROL+1", {80, 80, 80}, 1.0f},
      {"ALT+F13", {220, 60, 60}, 2.0f},    {"WIN+1", {220, 60, 60}, 2.0f}, {"ALT++1", {220, 60, 60}, 2.0f},
  };
  for (const auto& c : cases) {
    state.draft.back_hotkey_text = c.text;
    const auto back = input("back");
    EXPECT_EQ(back.color, c.border) << c.text;
    EXPECT_FLOAT_EQ(back.border, c.width) << c.text;
    EXPECT_EQ(input("next").border, 1.0f);  // the others keep their own look
  }
}

TEST_F(PanelView, OneColourRowPerNameWithItsMarkerAndSelectedSwatch) {
  state.character_colors = {{"Ann", 3}, {"Bo", 0}, {"Cy", 11}};
  show({panel_tab(1, "Ann"), panel_tab(2, std::nullopt), panel_tab(3, "Bo"), panel_tab(4, "Ann"), panel_tab(5, "Cy")});
  const auto drawn = frame();
  const auto names = HeadlessView::of_kind(drawn, "name");
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0].text, "Ann");
  EXPECT_EQ(names[1].text, "Bo");
  EXPECT_EQ(names[2].text, "Cy");
  const auto markers = HeadlessView::of_kind(drawn, "marker");
  ASSERT_EQ(markers.size(), 3u);
  EXPECT_EQ(markers[0].text, "\xE2\x97\x8F");  // ●
  EXPECT_EQ(markers[0].color, (Rgb{210, 190, 20}));
  for (int i : {1, 2}) {
    EXPECT_EQ(markers[i].text, "\xE2\x97\x8B");  // ○
    EXPECT_EQ(markers[i].color, (Rgb{100, 100, 100}));
  }
  const auto swatches = HeadlessView::of_kind(drawn, "swatch");
  ASSERT_EQ(swatches.size(), 33u);
  for (std::size_t row = 0; row < 3; ++row) {
    const std::uint8_t selected = row == 0 ? 3 : 0;  // Bo has 0, Cy a value beyond the palette
    for (std::size_t v = 0; v <= 10; ++v) {
      const auto& s = swatches[row * 11 + v];
      EXPECT_EQ(s.id, v);
      EXPECT_EQ(s.text, names[row].text);
      EXPECT_EQ(s.active, v == selected) << row << " " << v;
      EXPECT_FLOAT_EQ(s.border, v == selected ? 1.5f : 0.5f);
      EXPECT_FLOAT_EQ(s.max.x - s.min.x, 14.0f);
      EXPECT_FLOAT_EQ(s.max.y - s.min.y, 14.0f);
      if (v > 0) {
        EXPECT_EQ(s.color, PALETTE[v - 1]);
        EXPECT_FLOAT_EQ(s.min.x, swatches[row * 11 + v - 1].max.x + 2);
      } else {
        EXPECT_EQ(s.color, (Rgb{70, 70, 70}));
      }
    }
    // The row's children share one vertical centre, and every row's swatches
    // start in one column whatever the name's length.
    EXPECT_NEAR(centre(swatches[row * 11]).y, centre(names[row]).y, 1.0f);
    EXPECT_FLOAT_EQ(swatches[row * 11].min.x, swatches[0].min.x);
    EXPECT_GE(swatches[row * 11].min.x, names[row].max.x);
  }
  // Each swatch names its colour when the pointer rests on it.
  for (const auto& [v, name] : {std::pair{0, "Sin color"}, std::pair{3, "Amarillo"}, std::pair{10, "Dorado"}}) {
    ImGui::GetIO().MousePos = centre(swatches[11 + v]);
    frame();
    const auto tips = of_kind("tooltip");
    ASSERT_EQ(tips.size(), 1u);
    EXPECT_EQ(tips[0].text, name);
  }
  EXPECT_TRUE(HeadlessView::of_kind(drawn, "empty").empty());
}

TEST_F(PanelView, WithoutNamesTheBlockSaysSo) {
  show({panel_tab(1, std::nullopt)});
  const auto empty = of_kind("empty");
  ASSERT_EQ(empty.size(), 1u);
  EXPECT_EQ(empty[0].text, "(sin personajes activos)");
  EXPECT_FLOAT_EQ(empty[0].text_size, 10.0f);
  EXPECT_TRUE(of_kind("swatch").empty());
}

TEST_F(PanelView, TheErrorLineKeepsItsHeight) {
  const auto without = frame();
  state.settings_error = "X inválido";
  const auto with = frame();
  const auto e0 = HeadlessView::of_kind(without, "error");
  const auto e1 = HeadlessView::of_kind(with, "error");
  ASSERT_EQ(e0.size(), 1u);
  ASSERT_EQ(e1.size(), 1u);
  EXPECT_EQ(e0[0].text, "");
  EXPECT_EQ(e1[0].text, "X inválido");
  EXPECT_EQ(e1[0].color, (Rgb{255, 100, 100}));
  EXPECT_FLOAT_EQ(e0[0].max.y - e0[0].min.y, e1[0].max.y - e1[0].min.y);
  EXPECT_FLOAT_EQ(HeadlessView::of_kind(without, "button")[0].min.y, HeadlessView::of_kind(with, "button")[0].min.y);
}

TEST_F(PanelView, ControlsSendTheirMessages) {
  state.character_colors = {{"Ann", 3}};
  show({panel_tab(1, "Ann")});
  frame();
  const auto swatches = of_kind("swatch");
  const auto buttons = of_kind("button");
  headless.click(state, centre(swatches[5]).x, centre(swatches[5]).y);
  headless.click(state, centre(swatches[0]).x, centre(swatches[0]).y);
  auto chosen = sent_settings<sm::CharacterColorChosen>();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].name, "Ann");
  EXPECT_EQ(chosen[0].value, 5);
  EXPECT_EQ(chosen[1].value, 0);
  headless.click(state, centre(buttons[0]).x, centre(buttons[0]).y);
  headless.click(state, centre(buttons[1]).x, centre(buttons[1]).y);
  EXPECT_EQ(sent_settings<sm::SaveSettings>().size(), 1u);
  EXPECT_EQ(sent_settings<sm::CloseSettings>().size(), 1u);
  EXPECT_TRUE(sent_settings<sm::ExitRequested>().empty());
  headless.click(state, centre(buttons[2]).x, centre(buttons[2]).y);
  EXPECT_EQ(sent_settings<sm::ExitRequested>().size(), 1u);

  // The drag handle: press starts the move, release saves.
  headless.sent.clear();
  const auto handle = of_kind("handle");
  ASSERT_EQ(handle.size(), 1u);
  EXPECT_EQ(handle[0].text, "\xE2\x8B\xAE\xE2\x8B\xAE Arrastrar");
  headless.click(state, centre(handle[0]).x, centre(handle[0]).y);
  ASSERT_EQ(headless.sent.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<msg::DragWindow>(headless.sent[0]));
  EXPECT_TRUE(std::holds_alternative<msg::DragReleased>(headless.sent[1]));
  EXPECT_EQ(ImGui::GetMouseCursor(), ImGuiMouseCursor_Hand);
}

TEST_F(PanelView, TypingEditsEnterSubmitsAndFocusMovesOn) {
  state.draft.x_text = "12";
  const auto x = input("x");
  headless.click(state, centre(x).x, centre(x).y);
  ImGui::GetIO().AddInputCharactersUTF8("3");
  frame();
  auto edits = sent_settings<sm::PositionXEdited>();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].text, "123");
  state.draft.x_text = edits[0].text;  // as the update would
  press_enter();
  EXPECT_EQ(sent_settings<sm::PositionSubmitted>().size(), 1u);

  // The focus-next the save asks for puts the keyboard into the Y input.
  frame(/*focus_next=*/true);
  frame();
  ImGui::GetIO().AddInputCharactersUTF8("7");
  frame();
  auto y_edits = sent_settings<sm::PositionYEdited>();
  ASSERT_EQ(y_edits.size(), 1u);
  EXPECT_EQ(y_edits[0].text, "7");
}

TEST_F(PanelView, HotkeyInputsShowTheirTooltipBelow) {
  const auto next = input("next");
  ImGui::GetIO().MousePos = centre(next);
  frame();
  const auto tips = of_kind("tooltip");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "Mods: ALT, CTRL, SHIFT\nEg: ALT+SHIFT+1");
  EXPECT_FLOAT_EQ(tips[0].text_size, 10.0f);
  EXPECT_FLOAT_EQ(tips[0].min.y, next.max.y + 2);
}

// "Más opciones" opens below the buttons: closed, only its header shows; open,
// its switches (bringing forward only with the marks on), a key row per character (tabs first, then names with a
// key) and the groups' text, all inside the window's open size.
TEST_F(PanelView, MoreOptionsOpenBelowTheButtons) {
  show({panel_tab(1, "Ann"), panel_tab(2, std::nullopt), panel_tab(3, "Bo")});
  state.draft.character_hotkey_texts = {{"Cy", "ALT+F3"}, {"Ann", "ALT+F1"}};
  const auto closed = frame();
  const auto header = HeadlessView::of_kind(closed, "more");
  ASSERT_EQ(header.size(), 1u);
  EXPECT_EQ(header[0].text, "\xE2\x96\xB8 M\xC3\xA1s opciones");
  EXPECT_GT(header[0].min.y, HeadlessView::of_kind(closed, "button")[0].max.y);
  EXPECT_TRUE(HeadlessView::of_kind(closed, "switch").empty());
  EXPECT_EQ(HeadlessView::of_kind(closed, "input").size(), 6u);

  headless.click(state, centre(header[0]).x, centre(header[0]).y);
  EXPECT_EQ(sent_settings<sm::MoreOptionsToggled>().size(), 1u);

  state.more_options_open = true;
  state.start_with_windows = true;
  const auto open = frame();
  const auto switches = HeadlessView::of_kind(open, "switch");
  ASSERT_EQ(switches.size(), 8u);
  EXPECT_EQ(switches[0].text, "Hotkeys solo con el juego delante");
  EXPECT_FALSE(switches[0].active);
  EXPECT_EQ(switches[2].text, "Ocultar la barra fuera del juego");
  EXPECT_EQ(switches[3].text, "Minimizar los otros clientes al cambiar");
  EXPECT_EQ(switches[4].text, "Marcar el cliente que pide atenci\xC3\xB3n");
  EXPECT_EQ(switches[5].text, "Traer al frente el cliente que pide atenci\xC3\xB3n");
  EXPECT_EQ(switches[6].text, "Icono en el \xC3\xA1rea de notificaci\xC3\xB3n");
  EXPECT_TRUE(switches[6].active);  // the draft's, on by default
  EXPECT_EQ(switches[7].text, "Iniciar con Windows");
  EXPECT_TRUE(switches[7].active);  // the registry's word, as last read
  EXPECT_GT(input("toggle_bar").min.y, switches[7].max.y);
  EXPECT_GT(input("never_minimize").min.y, input("toggle_bar").max.y);
  std::vector<std::string> rows;
  for (const auto& item : HeadlessView::of_kind(open, "input")) {
    if (item.text.starts_with("key:")) rows.push_back(item.text);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"key:Ann", "key:Bo", "key:Cy"}));
  EXPECT_FLOAT_EQ(input("groups").max.x - input("groups").min.x, 270.0f - 16);
  const float bottom = layout_size(state).height;
  for (const auto& item : open) {
    if (item.kind != "tooltip" && item.kind != "panel") {
      EXPECT_LE(item.max.y, bottom - 8) << item.kind << " " << item.text;
    }
  }

  headless.click(state, centre(switches[1]).x, centre(switches[1]).y);
  const auto toggled = sent_settings<sm::RestoreMinimizedToggled>();
  ASSERT_EQ(toggled.size(), 1u);
  EXPECT_TRUE(toggled[0].on);
  headless.click(state, centre(switches[3]).x, centre(switches[3]).y);
  ASSERT_EQ(sent_settings<sm::MinimizeInactiveToggled>().size(), 1u);
  headless.click(state, centre(switches[4]).x, centre(switches[4]).y);
  const auto marks = sent_settings<sm::AttentionMarksToggled>();
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_TRUE(marks[0].on);
  // Disabled while the marks are off; once on, it answers.
  headless.click(state, centre(switches[5]).x, centre(switches[5]).y);
  EXPECT_TRUE(sent_settings<sm::FocusOnAttentionToggled>().empty());
  state.draft.attention_marks = true;
  headless.click(state, centre(switches[5]).x, centre(switches[5]).y);
  const auto focus = sent_settings<sm::FocusOnAttentionToggled>();
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_TRUE(focus[0].on);

  headless.click(state, centre(switches[6]).x, centre(switches[6]).y);
  const auto icon = sent_settings<sm::TrayIconToggled>();
  ASSERT_EQ(icon.size(), 1u);
  EXPECT_FALSE(icon[0].on);
  headless.click(state, centre(switches[7]).x, centre(switches[7]).y);
  const auto start = sent_settings<sm::StartWithWindowsToggled>();
  ASSERT_EQ(start.size(), 1u);
  EXPECT_FALSE(start[0].on);
}

// The panel's last line is the program's name and version, below "Más
// opciones" closed or open, inside the window's open size.
TEST_F(PanelView, TheLastLineIsTheVersion) {
  show({panel_tab(1, "Ann"), panel_tab(2, "Bo")});
  for (const bool more : {false, true}) {
    state.more_options_open = more;
    const auto drawn = frame();
    const auto version = HeadlessView::of_kind(drawn, "version");
    ASSERT_EQ(version.size(), 1u);
    EXPECT_EQ(version[0].text, "Tarvo Zozu 2.0.0");
    for (const auto& item : drawn) {
      if (item.kind == "panel" || item.kind == "version" || item.kind == "tooltip") continue;
      EXPECT_LE(item.max.y, version[0].min.y) << item.kind << " " << item.text;
    }
    EXPECT_LE(version[0].max.y, layout_size(state).height - 8);
  }
}

// An empty key field shows "(ninguna)", never a default the file does not have.
TEST_F(PanelView, AnEmptyKeyFieldSaysItHasNoKey) {
  show({panel_tab(1, "Ann")});
  state.more_options_open = true;
  state.draft.next_hotkey_text = "ALT+SHIFT+1";
  state.draft.back_hotkey_text = "";
  state.draft.exit_hotkey_text = "";
  state.draft.rozu_order_text = "Ann";
  state.draft.x_text = state.draft.y_text = "0";
  const auto drawn = frame();
  std::vector<std::string> empty;
  for (const auto& p : HeadlessView::of_kind(drawn, "placeholder")) {
    EXPECT_EQ(p.text, "(ninguna)");
    EXPECT_EQ(p.color, (Rgb{120, 120, 120}));  // grey
    for (const auto& i : HeadlessView::of_kind(drawn, "input")) {
      if (i.min.x == p.min.x && i.min.y == p.min.y) empty.push_back(i.text);
    }
  }
  EXPECT_EQ(empty, (std::vector<std::string>{"back", "exit", "toggle_bar", "key:Ann"}));
}

// A hotkey field with the keyboard takes a combination it cannot type as its
// text; typing still types, and CTRL's editing keys keep their work.
TEST_F(PanelView, AHotkeyFieldTakesThePressedCombination) {
  ImGuiIO& io = ImGui::GetIO();
  struct Case {
    bool ctrl, alt, shift;
    int key;     // a virtual-key code, or -(button) for a mouse button
    const char* taken;  // empty: nothing taken
  };
  const Case cases[] = {
      {true, false, true, 'N', "CTRL+SHIFT+N"},
      {false, true, false, '1', "ALT+1"},
      {true, true, false, 'A', "CTRL+ALT+A"},
      {false, false, false, 0x7C, "F13"},
      {false, false, true, 0x87, "SHIFT+F24"},
      {true, false, false, -2, "CTRL+MOUSE3"},
      {false, false, false, -4, "MOUSE5"},
      {false, false, false, 'N', ""},    // typing types
      {false, false, true, '1', ""},
      {false, false, false, 0x74, ""},  // F5 alone
      {true, false, false, 'V', ""},     // paste
      {true, false, true, 'Z', ""},      // redo
  };
  const auto next = input("next");
  for (const Case& c : cases) {
    headless.sent.clear();
    headless.click(state, centre(next).x, centre(next).y);
    frame();
    ASSERT_TRUE(headless.hotkey_field_active) << c.taken;
    io.KeyCtrl = c.ctrl;
    io.KeyAlt = c.alt;
    io.KeyShift = c.shift;
    if (c.key > 0) io.KeysDown[c.key] = true;
    if (c.key < 0) io.MouseDown[-c.key] = true;
    frame();
    if (c.key > 0) io.KeysDown[c.key] = false;
    if (c.key < 0) io.MouseDown[-c.key] = false;
    io.KeyCtrl = io.KeyAlt = io.KeyShift = false;
    frame();
    frame();  // the focus asked for in one frame lands in the next
    const auto edits = sent_settings<sm::NextHotkeyEdited>();
    if (std::string_view(c.taken).empty()) {
      EXPECT_TRUE(edits.empty()) << c.key;
    } else {
      ASSERT_EQ(edits.size(), 1u) << c.taken;
      EXPECT_EQ(edits[0].text, c.taken);
      EXPECT_TRUE(headless.hotkey_field_active) << "the field has the keyboard again: " << c.taken;
    }
  }
  // The order and X/Y fields are no hotkey fields.
  const auto order = input("order");
  headless.click(state, centre(order).x, centre(order).y);
  frame();
  EXPECT_FALSE(headless.hotkey_field_active);
}

TEST_F(PanelView, EscapeClosesThePanelAlsoFromAnInput) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = 27;
  const auto order = input("order");
  headless.click(state, centre(order).x, centre(order).y);  // the keyboard focus is in the input
  EXPECT_TRUE(sent_settings<sm::CloseSettings>().empty());
  io.KeysDown[27] = true;
  frame();
  io.KeysDown[27] = false;
  frame();
  EXPECT_EQ(sent_settings<sm::CloseSettings>().size(), 1u);
}

TEST_F(PanelView, ADamagedFileIsTheFirstLine) {
  state.config_notice = damage_notice(ConfigDamage{3, 14, "config.json.bak.1765000000"});
  EXPECT_EQ(*state.config_notice,
            "config.json estaba da\xC3\xB1" "ado (l\xC3\xADnea 3, columna 14): se usan los valores por defecto. "
            "Copia: config.json.bak.1765000000");
  const auto drawn = frame();
  const auto notice = HeadlessView::of_kind(drawn, "notice");
  ASSERT_EQ(notice.size(), 1u);
  EXPECT_EQ(notice[0].text, *state.config_notice);
  EXPECT_FLOAT_EQ(notice[0].min.y, 37.0f + 8);
  EXPECT_LE(notice[0].max.x, 270.0f - 8);  // wrapped inside the panel
  EXPECT_GT(HeadlessView::of_kind(drawn, "label")[0].min.y, notice[0].max.y);
  EXPECT_EQ(HeadlessView::of_kind(drawn, "notice_dot").size(), 1u);  // on ⚙
  EXPECT_EQ(damage_notice(ConfigDamage{0, 0, ""}),
            "config.json estaba da\xC3\xB1" "ado: se usan los valores por defecto. No se pudo guardar una copia.");
  state.config_notice.reset();
  EXPECT_TRUE(of_kind("notice").empty());
  EXPECT_TRUE(of_kind("notice_dot").empty());
}

TEST_F(PanelView, AKeyNotActiveTurnsItsFieldRedWithTheReasonUnderIt) {
  ConfigStore store(parse_config(DEFAULT_CONFIG).value());  // Next ALT+SHIFT+1
  state.config = &store;
  state.draft = draft_from_config(store.read());
  state.draft.back_hotkey_text = "F12";  // refused before any registration
  set_character_hotkey_text(state.draft, "Ann", "MOUSE4");
  state.refused_keys = {{registration_of(store.read().hot_keys[0])->id, RefusalReason::HeldByOther},
                        {registration_of(*hotkey_of_text("MOUSE4"), true)->id, RefusalReason::Other}};
  show({panel_tab(1, "Ann")});
  for (const bool more : {false, true}) {
    SCOPED_TRACE(more);
    state.more_options_open = more;
    const auto drawn = frame();
    for (const char* name : {"next", "back", "key:Ann"}) {
      if (!more && std::string_view(name) == "key:Ann") continue;
      EXPECT_EQ(input(name).color, (Rgb{220, 60, 60})) << name;
    }
    EXPECT_EQ(input("exit").color, (Rgb{80, 80, 80}));
    const auto reasons = HeadlessView::of_kind(drawn, "reason");
    ASSERT_EQ(reasons.size(), more ? 3u : 2u);
    EXPECT_EQ(reasons[0].text, "Otro programa usa esta combinaci\xC3\xB3n");
    EXPECT_EQ(reasons[1].text, "Windows reserva esta tecla");
    EXPECT_EQ(reasons[0].color, (Rgb{255, 100, 100}));
    // Each line between its field and the next row.
    EXPECT_GE(reasons[0].min.y, input("next").max.y);
    EXPECT_LE(reasons[0].max.y, input("back").min.y);
    EXPECT_GE(reasons[1].min.y, input("back").max.y);
    EXPECT_LE(reasons[1].max.y, input("exit").min.y);
    if (more) {
      EXPECT_EQ(reasons[2].text, "El sistema no la acept\xC3\xB3");
      EXPECT_GE(reasons[2].min.y, input("key:Ann").max.y);
    }
    // The first line names the configured key that is not active; ⚙ has its dot.
    const auto notice = HeadlessView::of_kind(drawn, "notice");
    ASSERT_EQ(notice.size(), 1u);
    EXPECT_EQ(notice[0].text, "Hotkey sin activar: ALT+SHIFT+1 (la usa otro programa). Guardar lo vuelve a intentar.");
    EXPECT_EQ(HeadlessView::of_kind(drawn, "notice_dot").size(), 1u);
    // The open size holds it all.
    const Size size = layout_size(state);
    for (const auto& item : drawn) {
      if (item.kind == "tooltip" || item.kind == "panel") continue;
      EXPECT_LE(item.max.y, size.height - 8) << item.kind << " " << item.text;
      EXPECT_LE(item.max.x, item.kind == "reason" ? size.width - 8 : size.width) << item.kind << " " << item.text;
    }
  }
  state.refused_keys.clear();
  EXPECT_EQ(of_kind("reason").size(), 1u);  // F12 stays refused
  EXPECT_TRUE(of_kind("notice").empty());
  EXPECT_TRUE(of_kind("notice_dot").empty());
}

// A window shorter than the panel (the host keeps it inside the work area):
// the part below the bar scrolls with the wheel, so Guardar can be reached.
TEST(PanelScroll, APanelTallerThanTheWindowScrollsToGuardar) {
  TarvoRozu state;
  state.settings_open = true;
  state.more_options_open = true;
  for (WindowId i = 1; i <= 16; ++i) state.instances.push_back(panel_tab(i, "Name" + std::to_string(i)));
  state.bar_width = bar_width_for(state.instances.size());
  {
    // A panel that fits has no scroll bar.
    HeadlessView tall{ImVec2(600, 2000)};
    EXPECT_TRUE(HeadlessView::of_kind(tall.frame(state), "scroll").empty());
  }
  HeadlessView headless{ImVec2(600, 400)};
  const auto guardar = [&] {
    for (const auto& b : HeadlessView::of_kind(headless.frame(state), "button")) {
      if (b.text == "Guardar") return b;
    }
    return DrawnItem{};
  };
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(100, 200);
  headless.frame(state);
  EXPECT_FALSE(HeadlessView::of_kind(headless.frame(state), "scroll").empty());
  EXPECT_GT(guardar().min.y, 400.0f);
  for (int i = 0; i < 100 && guardar().max.y > 400.0f; ++i) io.MouseWheel = -1.0f;
  const DrawnItem reached = guardar();
  ASSERT_LE(reached.max.y, 400.0f);
  EXPECT_GE(reached.min.y, 37.0f);
  headless.click(state, (reached.min.x + reached.max.x) / 2, (reached.min.y + reached.max.y) / 2);
  bool saved = false;
  for (const auto& m : headless.sent) {
    if (auto* st = std::get_if<msg::Settings>(&m)) saved = saved || std::holds_alternative<sm::SaveSettings>(st->message);
  }
  EXPECT_TRUE(saved);
}

// A refused Enter in a panel scrolled to its bottom: the red field takes the
// keyboard and is in view, also when the Enter's focus-next names an input at
// the top (the one after Exit is the tab order's). Of a key bound twice, the
// field where Enter was pressed; else the first red one.
TEST(PanelScroll, ARefusedEnterKeepsTheRedFieldInView) {
  struct Case {
    const char* red;
    std::string ConfigDraft::*text;  // else the last character's key
    const char* key = "ALT+F25";     // the last character's
  };
  for (const Case c : {Case{"key:Name16", nullptr}, Case{"exit", &ConfigDraft::exit_hotkey_text},
                       Case{"key:Name16", nullptr, "ALT+SHIFT+1"}}) {
    SCOPED_TRACE(c.red);
    TarvoRozu state;
    state.settings_open = true;
    state.more_options_open = true;
    for (WindowId i = 1; i <= 16; ++i) state.instances.push_back(panel_tab(i, "Name" + std::to_string(i)));
    state.bar_width = bar_width_for(state.instances.size());
    HeadlessView headless{ImVec2(600, 400)};
    const auto field = [&] {
      for (const auto& i : HeadlessView::of_kind(headless.frame(state), "input")) {
        if (i.text == c.red) return i;
      }
      return DrawnItem{};
    };
    ImGuiIO& io = ImGui::GetIO();
    io.KeyMap[ImGuiKey_Enter] = 13;
    io.MousePos = ImVec2(100, 200);
    for (int i = 0; i < 100; ++i) {
      io.MouseWheel = -1.0f;
      headless.frame(state);
    }
    // The bottom: the last character's key is in view, Exit far above.
    if (c.text) {
      state.draft.*c.text = "ALT+F13";
      ASSERT_LT(field().max.y, 37.0f);
    } else {
      // Bound twice: Next, far above, is red too. Enter in the field.
      state.draft.next_hotkey_text = "ALT+SHIFT+1";
      set_character_hotkey_text(state.draft, "Name16", c.key);
      const DrawnItem at = field();
      headless.click(state, (at.min.x + at.max.x) / 2, (at.min.y + at.max.y) / 2);
      io.KeysDown[13] = true;
      headless.frame(state);
      io.KeysDown[13] = false;
    }
    ++state.refused_enters;  // as the refusal's update does
    headless.frame(state, /*focus_next=*/true);
    for (int i = 0; i < 3; ++i) headless.frame(state);
    const DrawnItem shown = field();
    EXPECT_GE(shown.min.y, 37.0f);
    EXPECT_LE(shown.max.y, 400.0f);
    EXPECT_EQ(shown.color, (Rgb{220, 60, 60}));
    EXPECT_TRUE(headless.hotkey_field_active);  // the keyboard is in it
    // Later frames leave the place as the player scrolls it.
    io.MouseWheel = 1.0f;
    headless.frame(state);
    EXPECT_LT(shown.min.y, field().min.y);
  }
}

// A save that would leave no way out but "Salir" asks in the place of the
// buttons; Enter and the first button answer yes, Esc and Cancelar no (the
// panel stays open), and the fields wait for the answer.
TEST_F(PanelView, AnExitlessSaveAsksInThePanel) {
  ImGuiIO& io = ImGui::GetIO();
  io.KeyMap[ImGuiKey_Escape] = 27;
  state.unconfirmed_save = UnconfirmedSave::Guardar;
  const auto drawn = frame();
  const auto question = HeadlessView::of_kind(drawn, "question");
  ASSERT_EQ(question.size(), 1u);
  EXPECT_EQ(question[0].text, "Sin tecla Exit ni icono, solo \"Salir\" de este panel cerrar\xC3\xA1 el programa.");
  EXPECT_EQ(question[0].color, (Rgb{255, 110, 110}));
  const auto buttons = HeadlessView::of_kind(drawn, "button");
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].text, "Guardar de todos modos");
  EXPECT_EQ(buttons[1].text, "Cancelar");
  EXPECT_GT(buttons[0].min.y, question[0].max.y);
  const Size size = layout_size(state);
  for (const auto& item : drawn) {
    if (item.kind == "panel") continue;
    EXPECT_LE(item.max.y, size.height - 8) << item.kind << " " << item.text;
  }
  for (const auto& item : {question[0], buttons[0], buttons[1]}) EXPECT_LE(item.max.x, size.width - 8) << item.text;

  press_enter();
  EXPECT_EQ(sent_settings<sm::ExitlessSaveConfirmed>().size(), 1u);
  io.KeysDown[27] = true;
  frame();
  io.KeysDown[27] = false;
  frame();
  EXPECT_EQ(sent_settings<sm::ExitlessSaveCancelled>().size(), 1u);
  EXPECT_TRUE(sent_settings<sm::CloseSettings>().empty());
  headless.click(state, centre(buttons[0]).x, centre(buttons[0]).y);
  headless.click(state, centre(buttons[1]).x, centre(buttons[1]).y);
  EXPECT_EQ(sent_settings<sm::ExitlessSaveConfirmed>().size(), 2u);
  EXPECT_EQ(sent_settings<sm::ExitlessSaveCancelled>().size(), 2u);

  const auto exit = input("exit");
  headless.click(state, centre(exit).x, centre(exit).y);
  io.AddInputCharactersUTF8("Q");
  frame();
  EXPECT_TRUE(sent_settings<sm::ExitHotkeyEdited>().empty());
  EXPECT_FALSE(headless.hotkey_field_active);
  state.unconfirmed_save.reset();  // answered: the line is Guardar's again
  EXPECT_EQ(of_kind("button")[0].text, "Guardar");
  EXPECT_TRUE(of_kind("question").empty());
}

// A key bound twice marks both of its inputs red; the others keep their look.
TEST_F(PanelView, BothInputsOfAKeyBoundTwiceAreRed) {
  show({panel_tab(1, "Ann"), panel_tab(2, "Bo")});
  state.more_options_open = true;
  state.draft.next_hotkey_text = "ALT+SHIFT+1";
  state.draft.back_hotkey_text = "ALT+SHIFT+2";
  const Rgb red{220, 60, 60};
  struct Case {
    const char* ann;
    const char* groups;
    std::vector<std::string> red_inputs;
  };
  const std::vector<Case> cases = {
      {"ALT+F1", "G: Ann, Bo = CTRL+1", {}},
      {"ALT+SHIFT+1", "", {"next", "key:Ann"}},
      {"CTRL+1", "G: Ann, Bo = CTRL+1", {"key:Ann", "groups"}},
      {"", "G: Ann = CTRL+1 / CTRL+1", {"groups"}},
      {"ALT+F25", "G: Ann", {"key:Ann"}},
      {"CTRL+MOUSE5", "G: Ann = F13", {}},  // the wider key names of an option
  };
  for (const Case& c : cases) {
    state.draft.character_hotkey_texts = {{"Ann", c.ann}};
    state.draft.cycle_groups_text = c.groups;
    std::vector<std::string> got;
    for (const auto& item : of_kind("input")) {
      if (item.color == red) got.push_back(item.text);
    }
    EXPECT_EQ(got, c.red_inputs) << c.ann << " / " << c.groups;
  }
}

}  // namespace
}  // namespace tarvo
