/*
 * Feeds the bar's update function one message at a time and checks what comes out: the changed
 * state, the returned steps and the captured log lines. The fixture builds a fresh state through
 * new_app for each test, and the derived fixtures add attention options or a fixed elevation
 * reading. Events go straight to update and not through the bus, so a test that depends on the
 * registry has to report windows to it first. Tests usually place tabs with show, send events,
 * then compare ids, sizes, marks and hashes. The last tests cover the notice text and the content
 * hash without the fixture.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ranges>

#include "models/config_store.hpp"
#include "support/log_capture.hpp"
#include "views/app.hpp"

namespace tarvo {
namespace {

using log::Level;

// A named tab gets a four-part title, so app_tab(1, "Al") is titled "Al - Class - 3.1 - Release".
// Without a name the title is plain "Tarvo" and char_name stays empty.
TabInstance app_tab(WindowId id, std::optional<std::string> name = std::nullopt, bool active = false) {
  std::string title = name ? *name + " - Class - 3.1 - Release" : "Tarvo";
  return TabInstance{id, title, active, name};
}

class AppUpdate : public ::testing::Test {
 protected:
  // new_app is called in the body, when logs, config and bus already exist. Structured bindings
  // cannot assign to existing members, so the pair is unpacked into locals and moved over.
  AppUpdate() {
    auto [s, task] = new_app(config, bus);
    state = std::move(s);
    startup = std::move(task);
  }
  static Config eight_accounts() {
    Config c;
    c.accounts = 8;
    return c;
  }

  UiCommands bus_event(WindowEvent e) { return update(state, Message{msg::Bus{std::move(e)}}); }
  // Places tabs without going through update. Width and hash are derived from the tabs, so both
  // are recomputed here; with an old hash the next list refresh would look like a change. Nothing
  // else is touched: front, attention and the panel flag keep their values.
  void show(std::vector<TabInstance> tabs) {
    state.instances = std::move(tabs);
    state.bar_width = bar_width_for(state.instances.size());
    state.content_hash = content_hash(state.instances, state.character_colors);
  }
  std::vector<WindowId> ids() const {
    std::vector<WindowId> out;
    for (const auto& t : state.instances) out.push_back(t.id);
    return out;
  }
  // Empty when no resize step was returned, so comparing the result with a Size also fails when
  // update asked for no resize at all.
  static std::optional<Size> resized(const UiCommands& t) {
    if (auto* r = t.find<shell::ResizeOldest>()) return Size{r->width, r->height};
    return std::nullopt;
  }

  // Declared first, so it is already capturing when the constructor calls new_app, and it is
  // destroyed last. The debug level is needed because several expectations look for DEBUG lines.
  testing::LogCapture logs{"debug"};
  ConfigStore config{eight_accounts()};
  std::shared_ptr<WindowBus> bus = std::make_shared<WindowBus>();
  TarvoRozu state;
  UiCommands startup;
};

TEST_F(AppUpdate, StartsEmptyWithTheWindowQuery) {
  EXPECT_TRUE(state.instances.empty());
  // Without tabs the bar is 24.5 wide and each tab adds 35: one tab gives 59.5, two 94.5, three
  // 129.5 and eight 304.5, the widths expected further down.
  EXPECT_EQ(state.bar_width, 24.5f);
  EXPECT_EQ(state.bar_height, 37.0f);
  EXPECT_EQ(state.content_hash, 0u);
  EXPECT_FALSE(state.settings_open);
  EXPECT_EQ(state.draft.next_hotkey_text, "");
  ASSERT_EQ(startup.steps().size(), 1u);
  const auto* query = startup.find<shell::FetchOldest<Message>>();
  ASSERT_NE(query, nullptr);
  // The step carries the function that turns its result into a message. Calling it by hand with 77
  // shows, without a window, that the handle arrives unchanged.
  auto fetched = query->to_message(77);
  EXPECT_EQ(std::get<msg::MainWindowIdFetched>(fetched).id, std::optional<shell::WindowHandle>(77));
}

TEST_F(AppUpdate, DetectionReconcilesStaleTabsAgainstTheRegistry) {
  show({app_tab(1, "Al"), app_tab(2, "Bo")});
  // The registry gets 2 and 3 while the bar shows 1 and 2. Handling the detection of 3 therefore
  // drops 1 and adds 3, which leaves two tabs and a width of 24.5 + 2 * 35 = 94.5.
  ASSERT_TRUE(bus->report_detected_window(app_tab(2, "Bo")));
  ASSERT_TRUE(bus->report_detected_window(app_tab(3, "Cy")));
  auto task = bus_event(ev::WindowDetected{app_tab(3, "Cy"), 1});
  EXPECT_EQ(ids(), (std::vector<WindowId>{2, 3}));
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Removing 1 stale instance(s) on WindowDetected reconcile: [1]"));
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui", "Added new window: '<redacted>' (ID: 3)"));
  EXPECT_EQ(resized(task), (Size{94.5f, 37.0f}));
  EXPECT_EQ(state.content_hash, content_hash(state.instances, state.character_colors));
}

TEST_F(AppUpdate, DetectionWithAnEmptyRegistrySnapshotKeepsEveryTab) {
  // Nothing was reported to the bus, so its snapshot is empty. Reading that as "every tab is
  // stale" would wipe the bar; instead 5 and 1 stay and 3 joins them.
  show({app_tab(5), app_tab(1)});
  auto task = bus_event(ev::WindowDetected{app_tab(3), 1});
  EXPECT_EQ(ids(), (std::vector<WindowId>{1, 3, 5}));  // sorted by id without a configured order
  EXPECT_EQ(resized(task), (Size{129.5f, 37.0f}));
}

TEST_F(AppUpdate, DetectionFollowsTheConfiguredOrderAndIgnoresShownWindows) {
  Config c = config.read();
  // The order changes after new_app has run, so update must take it from the store when the event
  // arrives. Cy and Al come first in that order, and Bo, which is not listed, goes last: 3, 1, 2.
  c.rozu_order = {"Cy", "Al"};
  config.replace(c);
  show({app_tab(1, "Al"), app_tab(2, "Bo")});
  bus_event(ev::WindowDetected{app_tab(3, "Cy"), 1});
  EXPECT_EQ(ids(), (std::vector<WindowId>{3, 1, 2}));
  // The same id under another name: the whole detection is dropped, so no step is returned and the
  // name stays "Cy".
  auto again = bus_event(ev::WindowDetected{app_tab(3, "Other"), 2});
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(state.instances[0].char_name, std::optional<std::string>("Cy"));
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Window already exists in UI: ID 3"));
}

TEST_F(AppUpdate, ClosingShownAndUnknownWindows) {
  show({app_tab(1), app_tab(2)});
  auto task = bus_event(ev::WindowClosed{2, 1});
  EXPECT_EQ(ids(), (std::vector<WindowId>{1}));
  EXPECT_EQ(resized(task), (Size{59.5f, 37.0f}));
  // The count is taken before the removal, hence 2 here although one tab is left.
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui", "Window closed: ID 2 - Current instances: 2"));
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui", "Removed window: '<redacted>' (ID: 2)"));
  // Another program's window (most closes on a busy desktop): DEBUG only.
  EXPECT_TRUE(bus_event(ev::WindowClosed{9, 1}).empty());
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Window ID 9 not found in UI instances"));
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Window closed: ID 9 - Current instances: 1"));
  EXPECT_FALSE(logs.has(Level::Info, "tarvo_rozu::gui", "Window closed: ID 9 - Current instances: 1"));
  // The dump of the event itself must stay out of INFO as well, or each window closed on the
  // desktop would add a line.
  EXPECT_EQ(logs.count(Level::Info, "tarvo_rozu::gui", "Window event received: WindowClosed { window_id: 9, timestamp: 1 }"), 0u);
}

// The bar lights exactly the tab of the client last known in front, whatever
// the previous identifier of a focus change or the marks of the registry's
// list say.
TEST_F(AppUpdate, OneTabIsLit) {
  using Events = std::vector<WindowEvent>;
  // The explicit return type converts each event to the common WindowEvent, so different kinds can
  // stand in one Events list.
  const auto focus = [](std::optional<WindowId> previous, WindowId current) -> WindowEvent {
    return ev::FocusChanged{previous, current, 1};
  };
  const auto list = [](std::vector<TabInstance> tabs) -> WindowEvent { return ev::WindowListRefreshed{tabs, 1}; };
  const auto detected = [](TabInstance t) -> WindowEvent { return ev::WindowDetected{t, 1}; };
  struct Case {
    const char* what;
    std::optional<WindowId> front;  // before the events; tabs 1, 2, 3 shown, the front's lit
    Events events;
    std::optional<WindowId> lit;
  };
  // A known front outranks the marks: with 2 in front, a list that marks 1 and 3 still lights 2,
  // and with 77 in front, which has no tab, a mark on 1 lights nothing. Marks count only while
  // front is empty, as when the first list marks 3. Focus on 9, which has no tab yet, puts out the
  // light on 2, and 9 lights up once it is detected. Closing the lit client leaves the bar dark
  // until the next focus event.
  const Case cases[] = {
      {"a switch", 1u, {focus(1u, 2)}, 2u},
      {"no previous identifier", 1u, {focus(std::nullopt, 2)}, 2u},
      {"a wrong previous identifier", 1u, {focus(3u, 2)}, 2u},
      {"the same client again", 2u, {focus(2u, 2)}, 2u},
      {"a client without a tab yet", 2u, {focus(2u, 9)}, std::nullopt},
      {"... lit as its tab appears", 2u, {focus(2u, 9), detected(app_tab(9, "Ny"))}, 9u},
      {"a stale list with two marks", 2u, {list({app_tab(1, "A", true), app_tab(2, "B"), app_tab(3, "C", true)})}, 2u},
      {"the first list names the client in front", std::nullopt, {list({app_tab(1, "A"), app_tab(3, "C", true)})}, 3u},
      {"no client in front at start", std::nullopt, {list({app_tab(1, "A"), app_tab(2, "B")})}, std::nullopt},
      {"a marked detection does not take the light", 2u, {detected(app_tab(9, "Ny", true))}, 2u},
      {"a marked detection before any focus does", std::nullopt, {detected(app_tab(9, "Ny", true))}, 9u},
      {"the lit client closes", 2u, {ev::WindowClosed{2, 1}}, std::nullopt},
      {"... and focus comes back", 2u, {ev::WindowClosed{2, 1}, focus(2u, 1)}, 1u},
      {"another program in front at start", 77u, {list({app_tab(1, "A", true), app_tab(2, "B")})}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The cases share one state, so front and the tabs are set anew for each. Front has to come
    // before light_front_tab, which takes it as its argument.
    state.front = c.front;
    show({app_tab(1, "A"), app_tab(2, "B"), app_tab(3, "C")});
    light_front_tab(state.instances, state.front);
    // show took the hash while every tab was unlit. The lit mark is part of the hash, so it is
    // taken again after lighting.
    state.content_hash = content_hash(state.instances, state.character_colors);
    for (const auto& e : c.events) bus_event(e);
    // Collecting every lit tab, instead of checking the expected one, also catches a second light.
    std::vector<WindowId> lit;
    for (const auto& t : state.instances) {
      if (t.active) lit.push_back(t.id);
    }
    EXPECT_EQ(lit, c.lit ? std::vector<WindowId>{*c.lit} : std::vector<WindowId>{}) << c.what;
    // The stored hash must follow the light even after a plain focus change, or the next list with
    // the same content would count as a change.
    EXPECT_EQ(state.content_hash, content_hash(state.instances, state.character_colors)) << c.what;
  }
}

TEST_F(AppUpdate, FocusOnAWindowWithoutATabIsLogged) {
  show({app_tab(1, "A", true)});
  // The tab count is the same, so no step is returned, yet tab 1 still goes dark: it is known not
  // to be in front any more.
  EXPECT_TRUE(bus_event(ev::FocusChanged{1u, 9, 1}).empty());
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Focus target 9 not in UI yet"));
  EXPECT_FALSE(state.instances[0].active);
}

TEST_F(AppUpdate, TheClientInFrontAtStartIsLitByTheFirstList) {
  // The third argument is the window in front at start. It wins over the list below, which marks 1
  // instead of 2.
  auto [s, task] = new_app(config, bus, 2u);
  state = std::move(s);
  bus_event(ev::WindowListRefreshed{{app_tab(1, "A", true), app_tab(2, "B")}, 1});
  EXPECT_FALSE(state.instances[0].active);
  EXPECT_TRUE(state.instances[1].active);
}

TEST_F(AppUpdate, TitleChangeThatDropsTheNameClearsItAndResizes) {
  show({app_tab(1, "Kiwi")});
  state.settings_open = true;
  // The open panel widens the bar's 59.5 to 270, and its height of 420 plus the bar's 37 makes
  // 457. Dropping the name leaves this size as it is, and a resize step is returned all the same.
  EXPECT_EQ(layout_size(state), (Size{270.0f, 457.0f}));
  auto task = bus_event(ev::TitleChanged{1, "Kiwi - Class - 3.1 - Release", "Tarvo", 1});
  EXPECT_EQ(state.instances[0].char_name, std::nullopt);
  EXPECT_EQ(state.instances[0].title, "Tarvo");
  EXPECT_EQ(resized(task), (Size{270.0f, 457.0f}));
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui",
                       "\xF0\x9F\x93\x9D Window 1 title changed: '<redacted>' \xE2\x86\x92 '<redacted>'"));
  // A title change for a window without a tab is ignored.
  EXPECT_TRUE(bus_event(ev::TitleChanged{8, "a", "b", 1}).empty());
}

TEST_F(AppUpdate, ListRefreshWithAnUnchangedHashResizesNothing) {
  // The list arrives as 2, 1 and is shown as 1, 2. The hash is therefore the same when the next
  // list brings the two the other way round.
  auto first = bus_event(ev::WindowListRefreshed{{app_tab(2, "B"), app_tab(1, "A")}, 1});
  EXPECT_EQ(ids(), (std::vector<WindowId>{1, 2}));
  EXPECT_EQ(resized(first), (Size{94.5f, 37.0f}));
  // Same windows with other titles: nothing the bar shows has changed.
  auto second = bus_event(ev::WindowListRefreshed{{app_tab(1, "A"), app_tab(2, "B")}, 2});
  EXPECT_TRUE(second.empty());
  // The very first refresh of an empty registry still sizes the window.
  state.content_hash = 0;
  EXPECT_FALSE(bus_event(ev::WindowListRefreshed{{}, 3}).empty());
}

TEST_F(AppUpdate, WindowMovedOnlyWhilePanelIsOpen) {
  struct Case {
    float x, y;
    const char* xs;
    const char* ys;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Coordinates are cut towards zero, so 1234.7 gives 1234 and -20.2 gives -20, and -0.9 becomes
  // "0" without a sign. NaN becomes 0, and values beyond 32 bits stop at the limits; a plain cast
  // of 3e9f to a 32-bit int would be undefined.
  const Case cases[] = {{1234.7f, -20.2f, "1234", "-20"},
                        {nan, 5.9f, "0", "5"},
                        {3e9f, -3e9f, "2147483647", "-2147483648"},
                        {-0.9f, 0.9f, "0", "0"}};
  // While the panel is closed a move must leave the draft alone, which the marker text shows.
  state.draft.x_text = "keep";
  update(state, Message{msg::WindowMoved{1.0f, 2.0f}});
  EXPECT_EQ(state.draft.x_text, "keep");
  state.settings_open = true;
  for (const auto& c : cases) {
    EXPECT_TRUE(update(state, Message{msg::WindowMoved{c.x, c.y}}).empty());
    EXPECT_EQ(state.draft.x_text, c.xs);
    EXPECT_EQ(state.draft.y_text, c.ys);
  }
}

TEST_F(AppUpdate, LayoutSizeClosedAndOpen) {
  // Tab 3 has no name, so eight tabs are shown but seven are named. The width counts all eight:
  // 24.5 + 8 * 35 = 304.5.
  show({app_tab(1, "A"), app_tab(2, "B"), app_tab(3), app_tab(4, "D"), app_tab(5, "E"), app_tab(6, "F"), app_tab(7, "G"), app_tab(8, "H")});
  EXPECT_EQ(layout_size(state), (Size{304.5f, 37.0f}));
  state.settings_open = true;
  // Here the bar is wider than the panel's 270, so its own width stays. The height is 310 + 182 +
  // 37 = 529. With a single tab the same sum would give 373, and the panel keeps 420 above the bar
  // instead.
  EXPECT_EQ(layout_size(state), (Size{304.5f, 310.0f + 26.0f * 7 + 37.0f}));
  show({app_tab(1, "A")});
  EXPECT_EQ(layout_size(state), (Size{270.0f, 420.0f + 37.0f}));
}

TEST_F(AppUpdate, SettingsButtonOpensAndClosesThePanelArea) {
  show({app_tab(1, "A"), app_tab(2, "B")});
  // Text left over in the draft, to show that opening the panel starts from the configuration and
  // not from an earlier edit.
  state.draft.x_text = "typed";
  auto open = update(state, Message{msg::Settings{sm::OpenSettings{}}});
  EXPECT_TRUE(state.settings_open);
  EXPECT_EQ(state.draft.x_text, "");  // rebuilt from the configuration
  EXPECT_EQ(resized(open), (Size{270.0f, 457.0f}));
  auto close = update(state, Message{msg::Settings{sm::CloseSettings{}}});
  EXPECT_FALSE(state.settings_open);
  EXPECT_EQ(resized(close), (Size{94.5f, 37.0f}));
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui", "Opening settings panel"));
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui", "Closing settings panel"));
}

// The host brings the client forward (the first step), then the task reports
// the change; a requested show only brings the window forward.
TEST_F(AppUpdate, TabClickAsksForTheFocusFirstAndReportsTheChangeAsATask) {
  // The registry needs both clients here, because the task reports the focus change to the bus and
  // the end of the test reads the marks back from its snapshot.
  ASSERT_TRUE(bus->report_detected_window(app_tab(1, "A", true)));
  ASSERT_TRUE(bus->report_detected_window(app_tab(2, "B")));
  show({app_tab(1, "A", true), app_tab(2, "B")});
  const auto shown = bus_event(ev::ShowWindowRequested{1});
  ASSERT_EQ(shown.steps().size(), 1u);
  // The flag is false for a requested show and true for a tab click below.
  EXPECT_EQ(std::get<shell::FocusWindow>(shown.steps()[0]), (shell::FocusWindow{1, false}));
  auto task = update(state, Message{msg::TabClicked{2}});
  ASSERT_EQ(task.steps().size(), 2u);
  EXPECT_EQ(std::get<shell::FocusWindow>(task.steps()[0]), (shell::FocusWindow{2, true}));
  EXPECT_FALSE(state.instances[1].active);  // the mark moves when the event comes back
  EXPECT_TRUE(logs.has(Level::Info, "tarvo_rozu::gui", "Tab clicked: 2"));
  const auto* future = task.find<shell::Future<Message>>();
  ASSERT_NE(future, nullptr);
  // update only returns the future and does not run it, so the test needs a runtime of its own to
  // carry out the report.
  auto runtime = rt::Runtime::create();
  ASSERT_TRUE(runtime);
  auto result = (*runtime)->block_on(future->run());
  ASSERT_TRUE(result);
  EXPECT_TRUE(std::holds_alternative<msg::NoOp>(*result));
  // The report moved the mark in the registry from 1 to 2, and no other window may keep one.
  for (const auto& t : bus->window_snapshot()) EXPECT_EQ(t.active, t.id == 2) << t.id;
}

class AppAttention : public AppUpdate {
 protected:
  static Config with_marks(bool focus) {
    Config c = eight_accounts();
    c.attention_marks = true;
    c.focus_on_attention = focus;
    return c;
  }
  // Tests that do not care about time leave at on the clock's epoch. No switch of the program's
  // own is set in the notice, so that rule never holds a flash back here.
  UiCommands flash(WindowId id, std::optional<WindowId> foreground, AttentionClock::time_point at = {}) {
    return update(state, Message{msg::AttentionAsked{FlashNotice{.id = id, .foreground = foreground, .at = at}}});
  }
};

TEST_F(AppAttention, AFlashMarksTheTabUntilTheClientHasBeenInFront) {
  config.replace(with_marks(false));
  show({app_tab(1, "Al", true), app_tab(2, "Bo"), app_tab(3, "Cy")});
  EXPECT_TRUE(flash(2, 1).empty());
  flash(77, 1);  // no client's window
  EXPECT_EQ(state.attention, (std::map<WindowId, AttentionReason>{{2, AttentionReason::Flashed}}));
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Client asked for attention"));
  bus_event(ev::FocusChanged{std::nullopt, 3, 1});
  EXPECT_EQ(state.attention.size(), 1u);  // another client in front: the mark stays
  bus_event(ev::FocusChanged{3, 2, 2});
  EXPECT_TRUE(state.attention.empty());
  EXPECT_TRUE(logs.has(Level::Debug, "tarvo_rozu::gui", "Attention mark cleared"));
  flash(3, 2);
  // The mark on 3 was set while 2 was in front, and it has to go although 3 never came forward.
  bus_event(ev::WindowClosed{3, 3});
  EXPECT_TRUE(state.attention.empty());  // a closed client's mark goes with its tab
}

TEST_F(AppAttention, WithFocusTheClientComesForwardAtMostOnceASecond) {
  config.replace(with_marks(true));
  show({app_tab(1, "Al", true), app_tab(2, "Bo"), app_tab(3, "Cy")});
  // The three flashes come at 5 s, 5.3 s and 8 s. The second is within a second of the first and
  // only marks the tab.
  const AttentionClock::time_point t0{std::chrono::seconds(5)};
  const auto first = flash(2, 1, t0);
  ASSERT_NE(first.find<shell::FocusWindow>(), nullptr);
  EXPECT_EQ(first.find<shell::FocusWindow>()->window, 2u);
  // A client that is brought forward needs no mark.
  EXPECT_TRUE(state.attention.empty());
  EXPECT_TRUE(flash(3, 1, t0 + std::chrono::milliseconds(300)).find<shell::FocusWindow>() == nullptr);
  EXPECT_EQ(state.attention.count(3), 1u);  // too soon: marked instead
  // At 8 s the time limit has long passed, so the open panel alone keeps the client from coming
  // forward.
  state.settings_open = true;
  EXPECT_TRUE(flash(3, 1, t0 + std::chrono::seconds(3)).find<shell::FocusWindow>() == nullptr);
}

TEST_F(AppAttention, ARefusedSwitchMarksTheTabWhateverTheOptionsAndIsWarned) {
  // The configuration is left as the fixture made it, without turning marks on: a refusal is
  // marked even so.
  show({app_tab(1, "Al", true), app_tab(2, "Bo")});
  update(state, Message{msg::SwitchRefused{2}});
  update(state, Message{msg::SwitchRefused{9}});  // no tab: nothing to mark
  EXPECT_EQ(state.attention, (std::map<WindowId, AttentionReason>{{2, AttentionReason::Refused}}));
  EXPECT_TRUE(logs.has(Level::Warn, "tarvo_rozu::gui", "The system kept a client behind: the switch to it was refused"));
  // The list that no longer holds it drops the mark.
  update(state, Message{msg::Bus{ev::WindowListRefreshed{{app_tab(1, "Al", true)}, 4}}});
  EXPECT_TRUE(state.attention.empty());
}

// Clients run as administrator: the window system's reading is asked once
// per new tab, and the bar warns once per such client.
class AppElevation : public AppUpdate {
 protected:
  // Replaces the reading with a fixed rule and records each question. This program counts as
  // medium integrity, ids from 100 up as high and the rest as medium, so a test picks an elevated
  // client by its id alone. The lambda holds a pointer to the fixture and writes to asked, so it
  // may run only while the fixture is alive.
  AppElevation() {
    state.read_elevation = [this](WindowId id) {
      asked.push_back(id);
      return judge_elevation(IntegrityReading::of(integrity::kMedium),
                             id >= 100 ? IntegrityReading::of(integrity::kHigh) : IntegrityReading::of(integrity::kMedium));
    };
  }
  static constexpr std::string_view kWarning =
      "A client runs as administrator, above this program: switches to and from it may be refused; start this "
      "program as administrator too";
  // The likely_reason of the last refusal's WARN ("" without one).
  std::string likely_reason_of_last_refusal() const {
    const auto records = logs.records();
    // Walks from the newest record back, since a test may cause several refusals and wants the
    // last.
    for (const auto& r : std::views::reverse(records)) {
      if (r.level == Level::Warn && r.message == "The system kept a client behind: the switch to it was refused") {
        return testing::LogCapture::field(r, "likely_reason");
      }
    }
    // A text that no refusal carries, so that a missing record is not taken for a refusal with an
    // empty reason.
    return "no refusal logged";
  }
  std::vector<WindowId> asked;
};

TEST_F(AppElevation, EachNewTabIsReadOnceAndEachElevatedClientWarnedOnce) {
  bus_event(ev::WindowListRefreshed{{app_tab(1, "Al", true), app_tab(100, "Bo")}, 1});
  bus_event(ev::WindowListRefreshed{{app_tab(1, "Al", true), app_tab(100, "Bo")}, 2});  // a poll: nothing new
  bus_event(ev::WindowDetected{app_tab(101), 3});
  // The second list repeats 1 and 100 and causes no question. Of the three clients, 100 and 101
  // are elevated, which makes the two warnings below.
  EXPECT_EQ(asked, (std::vector<WindowId>{1, 100, 101}));
  EXPECT_FALSE(state.elevation.at(1).elevated);
  EXPECT_EQ(state.elevation.at(100).reason, "higher_integrity");
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu::gui", kWarning), 2u);
  const auto warning = logs.find(kWarning);
  ASSERT_NE(warning, nullptr);
  EXPECT_EQ(testing::LogCapture::field(*warning, "pid"), "100");
  EXPECT_EQ(testing::LogCapture::field(*warning, "name"), "");  // no character name above DEBUG
  EXPECT_EQ(testing::LogCapture::field(*warning, "reason"), "higher_integrity");

  // Its tab goes and comes back: read again (the process id may name another
  // process by then), but the client is not warned about twice.
  bus_event(ev::WindowClosed{100, 4});
  EXPECT_FALSE(state.elevation.contains(100));
  bus_event(ev::WindowDetected{app_tab(100, "Bo"), 5});
  EXPECT_EQ(asked.back(), 100u);
  EXPECT_TRUE(state.elevation.at(100).elevated);
  EXPECT_EQ(logs.count(Level::Warn, "tarvo_rozu::gui", kWarning), 2u);
  // A list without a tab forgets its reading.
  bus_event(ev::WindowListRefreshed{{app_tab(1, "Al", true)}, 6});
  // Only 1 is left in the list, so the readings of both 100 and 101 are dropped.
  EXPECT_EQ(state.elevation.size(), 1u);
}

TEST_F(AppElevation, ARefusalNamesElevationWhenTheClientOrTheOneInFrontIsElevated) {
  bus_event(ev::WindowListRefreshed{{app_tab(1, "Al", true), app_tab(2, "Bo"), app_tab(100, "Cy")}, 1});
  struct Case {
    WindowId front;
    WindowId target;
    std::string_view likely;
  };
  // The target is looked at before the window in front: with 100 as both, the reason is
  // client_elevated. When neither is elevated, as with 1 and 2, the field stays empty.
  for (const Case c : {Case{1, 2, ""}, Case{1, 100, "client_elevated"}, Case{100, 2, "front_elevated"},
                       Case{100, 100, "client_elevated"}}) {
    bus_event(ev::FocusChanged{std::nullopt, c.front, 2});
    update(state, Message{msg::SwitchRefused{c.target}});
    EXPECT_EQ(likely_reason_of_last_refusal(), c.likely) << c.front << " -> " << c.target;
  }
}

TEST_F(AppUpdate, DragUsesTheKnownWindowAndBusErrorsAreLogged) {
  auto drag = update(state, Message{msg::DragWindow{}});
  ASSERT_NE(drag.find<shell::StartDrag>(), nullptr);
  // Before the handle has been fetched the drag step is still returned, only without a window.
  EXPECT_EQ(drag.find<shell::StartDrag>()->window, std::nullopt);
  update(state, Message{msg::MainWindowIdFetched{42}});
  EXPECT_EQ(update(state, Message{msg::DragWindow{}}).find<shell::StartDrag>()->window,
            std::optional<shell::WindowHandle>(42));
  update(state, Message{msg::BusError{"Subscription failed: Subscriber limit exceeded"}});
  EXPECT_TRUE(logs.has(Level::Error, "tarvo_rozu::gui", "Event bus error: Subscription failed: Subscriber limit exceeded"));
}

// Keys of config.json the program does not know: the panel's first line and
// the dot on ⚙, from the start; a damaged file's notice comes first.
TEST(AppUnknownKeys, TheStartShowsThemAsThePanelsFirstLine) {
  // The fields are the key, its line and column, and the suggested key, which is empty when there
  // is none.
  const UnknownKeyFound accounts{"Accounts", 3, 3, "accounts"};
  const UnknownKeyFound theme{"theme", 9, 5, ""};
  EXPECT_EQ(unknown_keys_notice({}), std::nullopt);
  EXPECT_EQ(unknown_keys_notice({accounts}),
            "config.json: clave desconocida \"Accounts\" (l\xC3\xADnea 3, columna 3), \xC2\xBFquiso decir \"accounts\"?");
  EXPECT_EQ(unknown_keys_notice({theme}), "config.json: clave desconocida \"theme\" (l\xC3\xADnea 9, columna 5), se ignora");
  // The count includes repeats, so accounts given twice and theme make 3, but only the first key
  // is named.
  EXPECT_EQ(unknown_keys_notice({theme, accounts, accounts}),
            "config.json: 3 claves desconocidas, la primera \"theme\" (l\xC3\xADnea 9, columna 5), se ignora");
  // On one line, and cut short.
  EXPECT_EQ(unknown_keys_notice({{"a\nb", 1, 2, ""}}),
            "config.json: clave desconocida \"a\xEF\xBF\xBD" "b\" (l\xC3\xADnea 1, columna 2), se ignora");
  // Thirty letters are cut to 23 and an ellipsis, 24 characters in all.
  EXPECT_EQ(unknown_keys_notice({{std::string(30, 'k'), 1, 2, ""}}),
            "config.json: clave desconocida \"" + std::string(23, 'k') +
                "\xE2\x80\xA6\" (l\xC3\xADnea 1, columna 2), se ignora");

  auto bus = std::make_shared<WindowBus>();
  ConfigStore store{Config{}};
  store.note_unknown_keys({accounts});
  auto [state, task] = new_app(store, bus);
  EXPECT_EQ(state.config_notice, unknown_keys_notice({accounts}));
  EXPECT_TRUE(has_settings_notice(state));
  // The unknown key is still noted in the store, so this shows that the damage notice takes its
  // place in a new state.
  store.note_load_damage(ConfigDamage{2, 1, ""});
  EXPECT_EQ(new_app(store, bus).first.config_notice, damage_notice(ConfigDamage{2, 1, ""}));
}

// Each variant differs from a in one respect, so an unequal hash points to that field alone. The
// color map is keyed by character name, so coloring "A" changes the hash of a tab that is itself
// unchanged.
TEST(ContentHash, CoversWhatTheBarShowsButNotTitles) {
  std::vector<TabInstance> a{TabInstance{1, "x", false, "A"}};
  std::vector<TabInstance> retitled{TabInstance{1, "y", false, "A"}};
  std::vector<TabInstance> renamed{TabInstance{1, "x", false, "B"}};
  std::vector<TabInstance> activated{TabInstance{1, "x", true, "A"}};
  const std::map<std::string, std::uint8_t> none;
  const std::map<std::string, std::uint8_t> red{{"A", 1}};
  EXPECT_EQ(content_hash(a, none), content_hash(retitled, none));
  EXPECT_NE(content_hash(a, none), content_hash(renamed, none));
  EXPECT_NE(content_hash(a, none), content_hash(activated, none));
  EXPECT_NE(content_hash(a, none), content_hash(a, red));
}

}  // namespace
}  // namespace tarvo
