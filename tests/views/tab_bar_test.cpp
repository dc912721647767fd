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

TEST_F(TabBarView, TooltipShowsTheNameOrTheWholeTitleBelowTheTab) {
  show({bar_tab(1, "Kiwi"), bar_tab(2, std::nullopt)});
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  auto tips = of_kind(frame(), "tooltip");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "Kiwi");
  EXPECT_FLOAT_EQ(tips[0].text_size, 11.0f);
  EXPECT_FLOAT_EQ(tips[0].min.x, 0.0f);
  EXPECT_FLOAT_EQ(tips[0].min.y, 38.0f);  // 2 below the tab's bottom edge at 36
  ImGui::GetIO().MousePos = ImVec2(45, 10);
  frame();
  tips = of_kind(frame(), "tooltip");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "Tarvo");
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
  const auto tips = of_kind(items, "tooltip");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "Mint\nPidi\xC3\xB3 atenci\xC3\xB3n");
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  const auto refused = of_kind(frame(), "tooltip");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0].text, "Kiwi\nWindows no lo dej\xC3\xB3 pasar al frente");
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
  const auto tips = of_kind(items, "tooltip");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0].text, "Lime\nWindows no lo dej\xC3\xB3 pasar al frente\n" + std::string(elevated.tooltip));
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  EXPECT_EQ(of_kind(frame(), "tooltip")[0].text, "Kiwi");  // read and not elevated: nothing added
}

TEST_F(TabBarView, TooltipStaysInsideTheWindow) {
  ImGui::GetIO().DisplaySize = ImVec2(95, 37);
  show({bar_tab(1, "A very long character name indeed")});
  ImGui::GetIO().MousePos = ImVec2(10, 10);
  frame();
  const auto tips = of_kind(frame(), "tooltip");
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_GE(tips[0].min.x, 0.0f);
  EXPECT_GE(tips[0].min.y, 0.0f);
  EXPECT_LE(tips[0].max.y, 37.0f);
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

}  // namespace
}  // namespace tarvo
