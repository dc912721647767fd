// The tab bar drawn in a headless Dear ImGui context (no window, no renderer):
// geometry, styles, dots, tooltips and the messages the widgets send.
#include <gtest/gtest.h>

#include <imgui.h>

#include "support/headless_view.hpp"
#include "support/log_capture.hpp"
#include "views/tab_bar.hpp"

namespace tarvo {
namespace {

TabInstance bar_tab(WindowId id, std::optional<std::string> name, bool active = false) {
  std::string title = name ? *name + " - Warden - 3.1 - Release" : "Tarvo";
  return TabInstance{id, title, active, name};
}

class TabBarView : public ::testing::Test {
 protected:
  void show(std::vector<TabInstance> tabs, bool open = false) {
    state.instances = std::move(tabs);
    state.bar_width = bar_width_for(state.instances.size());
    state.settings_open = open;
  }
  std::vector<DrawnItem> frame() { return headless.frame(state); }
  const std::optional<BarTooltip>& tooltip() const { return headless.tooltip; }
  void click(float x, float y) { headless.click(state, x, y); }
  static std::vector<DrawnItem> of_kind(const std::vector<DrawnItem>& items, const std::string& kind) {
    return testing::HeadlessView::of_kind(items, kind);
  }

  testing::HeadlessView headless;
  TarvoRozu state;
  std::vector<Message>& sent = headless.sent;
};

TEST_F(TabBarView, TabsInOrderWithTheActiveStyleAndTheSettingsButton) {
  show({bar_tab(7, "Kiwi"), bar_tab(3, "Lime", true)});
  frame();
  const auto drawn = frame();
  const auto bar = of_kind(drawn, "bar");
  ASSERT_EQ(bar.size(), 1u);
  EXPECT_FLOAT_EQ(bar[0].max.x, 94.5f);
  EXPECT_FLOAT_EQ(bar[0].max.y, 37.0f);
  const auto tabs = of_kind(drawn, "tab");
  ASSERT_EQ(tabs.size(), 2u);
  EXPECT_EQ(tabs[0].id, 7u);
  EXPECT_EQ(tabs[1].id, 3u);
  EXPECT_FLOAT_EQ(tabs[0].min.x, 0.0f);
  EXPECT_FLOAT_EQ(tabs[1].min.x, 35.0f);
  for (const auto& t : tabs) {
    EXPECT_FLOAT_EQ(t.min.y, 1.0f);
    EXPECT_FLOAT_EQ(t.max.x - t.min.x, 35.0f);
    EXPECT_FLOAT_EQ(t.max.y - t.min.y, 35.0f);
    EXPECT_EQ(t.text, "WARDEN");
  }
  EXPECT_FALSE(tabs[0].active);
  EXPECT_TRUE(tabs[1].active);
  const auto settings = of_kind(drawn, "settings");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_FLOAT_EQ(settings[0].min.x, 70.0f);
  EXPECT_FLOAT_EQ(settings[0].max.x - settings[0].min.x, 24.5f);
  EXPECT_FLOAT_EQ(settings[0].max.y - settings[0].min.y, 35.0f);
  EXPECT_EQ(settings[0].text, "\xE2\x9A\x99");
}

TEST_F(TabBarView, OpenPanelWidensTheBarToTheMinimumOnly) {
  struct Case {
    std::size_t tabs;
    float width;
  };
  for (const Case c : {Case{0, 270.0f}, Case{2, 270.0f}, Case{8, 304.5f}}) {
    std::vector<TabInstance> tabs;
    for (std::size_t i = 0; i < c.tabs; ++i) tabs.push_back(bar_tab(static_cast<WindowId>(i + 1), std::nullopt));
    show(tabs, /*open=*/true);
    const auto drawn = frame();
    EXPECT_FLOAT_EQ(of_kind(drawn, "bar")[0].max.x, c.width);
    const auto settings = of_kind(drawn, "settings")[0];
    EXPECT_FLOAT_EQ(settings.max.x, c.width);  // pushed to the right edge
    EXPECT_EQ(settings.text, "\xE2\x96\xB2");
    EXPECT_EQ(of_kind(drawn, "panel").size(), 1u);
  }
  show({}, false);
  EXPECT_FLOAT_EQ(of_kind(frame(), "bar")[0].max.x, 24.5f);
}

TEST_F(TabBarView, ColourDotOnlyForNamedCharactersWithValuesOneToTen) {
  state.character_colors = {{"Ann", 3}, {"Bea", 11}, {"Cid", 0}, {"Tarvo", 2}};
  show({bar_tab(1, "Ann"), bar_tab(2, "Bea"), bar_tab(3, "Cid"), bar_tab(4, std::nullopt), bar_tab(5, "Dee")});
  const auto dots = of_kind(frame(), "dot");
  ASSERT_EQ(dots.size(), 1u);
  EXPECT_EQ(dots[0].id, 1u);
  EXPECT_EQ(dots[0].color, (Rgb{210, 190, 20}));
  EXPECT_FLOAT_EQ(dots[0].min.x, 26.0f);
  EXPECT_FLOAT_EQ(dots[0].min.y, 27.0f);
  EXPECT_FLOAT_EQ(dots[0].max.x, 34.0f);
  EXPECT_FLOAT_EQ(dots[0].max.y, 35.0f);
}

// The tooltip goes to a window of the host's: the view names its text and
// the hovered tab's rectangle, and draws nothing of it in the bar.
TEST_F(TabBarView, TooltipAsksForTheNameOrTheWholeTitleWithTheTabsRectangle) {
  show({bar_tab(1, "Kiwi"), bar_tab(2, std::nullopt)});
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  EXPECT_TRUE(of_kind(frame(), "tooltip").empty());
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Kiwi");
  EXPECT_FLOAT_EQ(tooltip()->min.x, 0.0f);
  EXPECT_FLOAT_EQ(tooltip()->min.y, 1.0f);
  EXPECT_FLOAT_EQ(tooltip()->max.x, 35.0f);
  EXPECT_FLOAT_EQ(tooltip()->max.y, 36.0f);
  ImGui::GetIO().MousePos = ImVec2(45, 10);
  frame();
  frame();
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Tarvo");
  EXPECT_FLOAT_EQ(tooltip()->min.x, 35.0f);
  ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);  // the pointer left the window
  frame();
  EXPECT_FALSE(tooltip());
}

TEST_F(TabBarView, AMarkedTabShowsTheCornerAndSaysWhyInItsTooltip) {
  show({bar_tab(1, "Kiwi", true), bar_tab(2, "Lime"), bar_tab(3, "Mint")});
  state.attention = {{1, AttentionReason::Refused}, {3, AttentionReason::Flashed}};
  ImGui::GetIO().MousePos = ImVec2(80, 10);
  frame();
  const auto items = frame();
  const auto marks = of_kind(items, "attention");
  ASSERT_EQ(marks.size(), 2u);
  EXPECT_EQ(marks[0].id, 1u);
  EXPECT_EQ(marks[1].id, 3u);
  EXPECT_FLOAT_EQ(marks[1].min.x, 70.0f);  // the third tab's top-left corner
  EXPECT_FLOAT_EQ(marks[1].min.y, 1.0f);
  EXPECT_FLOAT_EQ(marks[1].max.x, 83.0f);
  EXPECT_EQ(marks[1].color, (Rgb{255, 200, 0}));
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Mint\nPidi\xC3\xB3 atenci\xC3\xB3n");
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  frame();
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Kiwi\nWindows no lo dej\xC3\xB3 pasar al frente");
}

TEST_F(TabBarView, AnElevatedClientsTabShowsTheBlueCornerAndSaysWhatToDo) {
  show({bar_tab(1, "Kiwi", true), bar_tab(2, "Lime"), bar_tab(3, "Mint")});
  const ElevationVerdict elevated = judge_elevation(IntegrityReading::of(integrity::kMedium),
                                                    IntegrityReading::of(integrity::kHigh));
  state.elevation = {{1, ElevationVerdict{}}, {2, elevated}};  // Mint not read yet
  state.attention = {{2, AttentionReason::Refused}};
  ImGui::GetIO().MousePos = ImVec2(45, 10);
  frame();
  const auto items = frame();
  const auto marks = of_kind(items, "elevated");
  ASSERT_EQ(marks.size(), 1u);
  EXPECT_EQ(marks[0].id, 2u);
  EXPECT_FLOAT_EQ(marks[0].min.x, 57.0f);  // the second tab's top-right corner, 13 wide
  EXPECT_FLOAT_EQ(marks[0].max.x, 70.0f);
  EXPECT_FLOAT_EQ(marks[0].min.y, 1.0f);
  EXPECT_EQ(marks[0].color, (Rgb{30, 110, 230}));
  EXPECT_EQ(of_kind(items, "attention").size(), 1u);  // both marks on one tab
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Lime\nWindows no lo dej\xC3\xB3 pasar al frente\n" + std::string(elevated.tooltip));
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  frame();
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Kiwi");  // read and not elevated: nothing added
}

// ⚙ says what it opens; a bar without tabs (⚙ alone) also says what it waits for.
TEST_F(TabBarView, TheSettingsButtonsTooltipSaysAjustesAndWhatALoneGearWaitsFor) {
  show({});
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  frame();
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Ajustes\nEsperando clientes del juego");
  EXPECT_FLOAT_EQ(tooltip()->min.x, 0.0f);
  EXPECT_FLOAT_EQ(tooltip()->max.x, 24.5f);
  show({bar_tab(1, "Kiwi")});
  ImGui::GetIO().MousePos = ImVec2(45, 10);
  frame();
  frame();
  ASSERT_TRUE(tooltip());
  EXPECT_EQ(tooltip()->text, "Ajustes");
  EXPECT_FLOAT_EQ(tooltip()->min.x, 35.0f);
}

TEST_F(TabBarView, PressingSendsTheRightMessages) {
  show({bar_tab(7, "Kiwi"), bar_tab(3, "Lime")});
  click(50, 18);  // the second tab
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<msg::TabClicked>(sent[0]).id, 3u);
  sent.clear();
  click(80, 18);  // the settings button
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sm::OpenSettings>(std::get<msg::Settings>(sent[0]).message));
  sent.clear();
  state.settings_open = true;
  click(260, 18);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<sm::CloseSettings>(std::get<msg::Settings>(sent[0]).message));
  sent.clear();
  click(150, 18);  // the empty part of the widened bar
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::DragWindow>(sent[0]));
}

TEST(TabImage, FirstClassOfTheTableWinsAndCaseIsIgnored) {
  testing::LogCapture logs("trace");
  struct Case {
    const char* title;
    const char* key;
  };
  const Case cases[] = {
      {"Kiwi - Warden - 3.1 - Release", "WARDEN"},
      {"Kiwi - Guardián - 3.1 - Release", "WARDEN"},        // the other edition's spelling
      {"Kiwi - GUARDIÁN - 3.1 - Release", "WARDEN"},        // any letter case, accents too
      {"Kiwi - Fletcher Warden - Release", "WARDEN"},       // table order, not title order
      {"Stormcallerina - Fletcher - Release", "STORMCALLER"},  // a name holding a class name
      {"Tarvo", "DEFAULT"},
      {"", "DEFAULT"},
  };
  for (const auto& c : cases) EXPECT_EQ(tab_image(c.title).key, c.key) << c.title;
  EXPECT_TRUE(logs.records().empty());  // DEFAULT for an unknown class is no event
  EXPECT_EQ(IMAGES().size(), 20u);
  EXPECT_EQ(class_aliases().size(), 19u);
  EXPECT_EQ(palette_color(0), std::nullopt);
  EXPECT_EQ(palette_color(1), (Rgb{220, 50, 50}));
  EXPECT_EQ(palette_color(10), (Rgb{200, 160, 50}));
  EXPECT_EQ(palette_color(11), std::nullopt);
}

// The rows: tabs × the work area's width × scale. A row fits when its
// physical pixels (rounded up, as the window is sized) fit the area's.
TEST(BarRows, TabsWrapIntoRowsWhereTheWorkAreaEnds) {
  struct Case {
    const char* name;
    std::size_t tabs;
    float available;
    float scale;
    std::size_t columns;
    std::size_t rows;
    float width;
  };
  const Case cases[] = {
      {"no tabs: ⚙ alone", 0, 1920.0f, 1.0f, 0, 1, 24.5f},
      {"one tab", 1, 1920.0f, 1.0f, 1, 1, 59.5f},
      {"the width not known yet: one row", 60, 0.0f, 1.0f, 60, 1, 2124.5f},
      {"10 tabs: 374.5 in 375 pixels", 10, 375.0f, 1.0f, 10, 1, 374.5f},
      {"10 tabs: 374.5 in 374 pixels", 10, 374.0f, 1.0f, 9, 2, 339.5f},
      {"one more than fits", 11, 375.0f, 1.0f, 10, 2, 374.5f},
      {"150 %: 561.75 takes 562 of 562 pixels", 10, 562.0f / 1.5f, 1.5f, 10, 1, 374.5f},
      {"150 %: 562 pixels in 561", 10, 561.0f / 1.5f, 1.5f, 9, 2, 339.5f},
      {"150 %: 22 tabs on 1024 pixels", 22, 1024.0f / 1.5f, 1.5f, 18, 2, 654.5f},
      {"150 %: 36 tabs on 1920 pixels", 36, 1280.0f, 1.5f, 35, 2, 1249.5f},
      {"many rows", 30, 200.0f, 1.0f, 5, 6, 199.5f},
      {"narrower than one tab and ⚙: one tab a row", 3, 40.0f, 1.0f, 1, 3, 59.5f},
  };
  for (const Case& c : cases) {
    const BarLayout layout = bar_layout(c.tabs, c.available, c.scale);
    EXPECT_EQ(layout.columns, c.columns) << c.name;
    EXPECT_EQ(bar_columns(c.tabs, c.available, c.scale), c.columns) << c.name;
    EXPECT_EQ(layout.rows, c.rows) << c.name;
    EXPECT_FLOAT_EQ(layout.width, c.width) << c.name;
    EXPECT_FLOAT_EQ(layout.height, 37.0f * static_cast<float>(c.rows)) << c.name;
    ASSERT_EQ(layout.tabs.size(), c.tabs) << c.name;
    // Row by row, left to right; ⚙ at the end of the first row.
    for (std::size_t i = 0; i < c.tabs; ++i) {
      EXPECT_EQ(layout.tabs[i], (BarSpot{35.0f * static_cast<float>(i % c.columns),
                                          37.0f * static_cast<float>(i / c.columns)}))
          << c.name << " tab " << i;
    }
    EXPECT_EQ(layout.settings, (BarSpot{c.width - 24.5f, 0.0f})) << c.name;
  }
}

// Five tabs in rows of three: the second row's tabs, marks and clicks work
// as the first's; ⚙ ends the first row; the empty slot drags the bar; the
// open panel starts under the last row.
::testing::AssertionResult bar_rows_at(ImVec2 point, float x, float y) {
  if (point.x == x && point.y == y) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << point.x << ", " << point.y << ") is not (" << x << ", " << y << ")";
}

class BarRowsView : public TabBarView {
 protected:
  void SetUp() override {
    std::vector<TabInstance> tabs;
    for (WindowId id = 1; id <= 5; ++id) tabs.push_back(bar_tab(id, "Name" + std::to_string(id), id == 5));
    state.instances = std::move(tabs);
    state.character_colors = {{"Name4", 2}};
    state.attention = {{5, AttentionReason::Flashed}};
    const auto resized = update(state, Message{msg::WorkAreaChanged{130.0f, 1.0f}});  // 3 × 35 + 24.5 = 129.5
    EXPECT_FALSE(resized.empty());
  }
};

TEST_F(BarRowsView, SecondRowDrawsAndClicksLikeTheFirst) {
  EXPECT_FLOAT_EQ(state.bar_width, 129.5f);
  EXPECT_FLOAT_EQ(state.bar_height, 74.0f);
  EXPECT_EQ(layout_size(state), (Size{129.5f, 74.0f}));
  frame();
  const auto drawn = frame();
  EXPECT_TRUE(bar_rows_at(of_kind(drawn, "bar")[0].max, 129.5f, 74.0f));
  const auto tabs = of_kind(drawn, "tab");
  ASSERT_EQ(tabs.size(), 5u);
  EXPECT_TRUE(bar_rows_at(tabs[3].min, 0.0f, 38.0f));
  EXPECT_TRUE(bar_rows_at(tabs[4].min, 35.0f, 38.0f));
  EXPECT_TRUE(tabs[4].active);
  EXPECT_TRUE(bar_rows_at(of_kind(drawn, "attention")[0].min, 35.0f, 38.0f));
  const auto dot = of_kind(drawn, "dot");
  ASSERT_EQ(dot.size(), 1u);
  EXPECT_EQ(dot[0].id, 4u);
  EXPECT_FLOAT_EQ(dot[0].max.y, 72.0f);
  const auto settings = of_kind(drawn, "settings")[0];
  EXPECT_TRUE(bar_rows_at(settings.min, 105.0f, 1.0f));

  click(50, 55);  // the fifth tab, in the second row
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(std::get<msg::TabClicked>(sent[0]).id, 5u);
  sent.clear();
  click(110, 18);  // ⚙
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::Settings>(sent[0]));
  sent.clear();
  click(90, 55);  // the second row's empty slot
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<msg::DragWindow>(sent[0]));
}

TEST_F(BarRowsView, TheWorkAreaDecidesTheRowsAsTabsComeAndGo) {
  // A wider monitor: one row; the same report again changes nothing.
  EXPECT_FALSE(update(state, Message{msg::WorkAreaChanged{1000.0f, 1.0f}}).empty());
  EXPECT_EQ(layout_size(state), (Size{199.5f, 37.0f}));
  EXPECT_TRUE(update(state, Message{msg::WorkAreaChanged{1000.0f, 1.0f}}).empty());
  // The same logical width at 150 %: 199.5 takes 300 of 300 pixels.
  EXPECT_TRUE(update(state, Message{msg::WorkAreaChanged{200.0f, 1.5f}}).empty());
  EXPECT_FALSE(update(state, Message{msg::WorkAreaChanged{199.0f, 1.5f}}).empty());
  EXPECT_EQ(layout_size(state), (Size{164.5f, 74.0f}));  // 4 and 1
  // A closed client's tab: the five tabs become four, one row.
  update(state, Message{msg::Bus{ev::WindowClosed{5}}});
  EXPECT_EQ(layout_size(state), (Size{164.5f, 37.0f}));
}

TEST_F(BarRowsView, TheOpenPanelStartsUnderTheLastRow) {
  state.settings_open = true;
  frame();
  const auto panel = of_kind(frame(), "panel");
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_FLOAT_EQ(panel[0].min.y, 74.0f);
}

}  // namespace
}  // namespace tarvo
