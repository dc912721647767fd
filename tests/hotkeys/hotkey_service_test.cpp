/*
 * Tests the way from a key press to a focused window: the choice of a target, switch_window, the
 * debounce and HotkeyEngine. The engine looks up a pressed id among the bound actions and puts a
 * QueuedAction into the context's queue; switch_window takes such an action, focuses the target
 * and leaves the report to the bus for the io_context to run. Fakes record what would reach the
 * system, and press times are passed in as arguments, so no test has to wait for a clock.
 */
#include "hotkeys/hotkey_service.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

#include <asio/io_context.hpp>

#include <fstream>
#include <sstream>

#include "models/config_store.hpp"
#include "support/log_capture.hpp"
#include "support/registry_probe.hpp"

namespace tarvo {
namespace {

using log::Level;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Puts the name both at the start of the title, which the tab order is matched against, and into
// char_name, which character keys and groups are matched against.
TabInstance client_tab(WindowId id, std::string name, bool active = false) {
  return TabInstance{id, name + " - Warden - 3.1 - Release", active, name};
}

// ------------------------------------------------------------ target choice

TEST(SwitchTarget, TableOfCurrentWindowsAndActions) {
  const auto A = HotkeyAction::NextWindow;
  const auto B = HotkeyAction::BackWindow;
  struct Case {
    const char* what;
    std::vector<bool> active;  // marks of windows 1, 2, 3 (in tab order)
    std::optional<WindowId> foreground;
    HotkeyAction action;
    std::optional<WindowId> prev;
    WindowId target;
  };
  // The mark at index i belongs to window i + 1. Next from window 3 of 3 wraps to 1, and back from
  // 1 wraps to 3. With no current window both directions pick the first tab, and prev stays empty.
  const std::vector<Case> cases = {
      {"first active, next", {true, false, false}, {}, A, 1, 2},
      {"middle active, next", {false, true, false}, {}, A, 2, 3},
      {"last active, next wraps", {false, false, true}, {}, A, 3, 1},
      {"first active, back wraps", {true, false, false}, {}, B, 1, 3},
      {"middle active, back", {false, true, false}, {}, B, 2, 1},
      {"last active, back", {false, false, true}, {}, B, 3, 2},
      {"none active, next", {false, false, false}, {}, A, {}, 1},
      {"none active, back", {false, false, false}, {}, B, {}, 1},
      {"two active: the first in order counts", {false, true, true}, {}, A, 2, 3},
      {"single window, next", {true}, {}, A, 1, 1},
      {"single window, back", {false}, {}, B, {}, 1},
      // The window in front decides over a stale mark.
      {"foreground known, mark stale", {true, false, false}, 3, A, 3, 1},
      {"foreground known, none marked", {false, false, false}, 2, B, 2, 1},
      {"foreground not a game window: the mark", {false, true, false}, 99, A, 2, 3},
  };
  for (const Case& c : cases) {
    std::vector<TabInstance> ordered;
    for (std::size_t i = 0; i < c.active.size(); ++i) {
      ordered.push_back(client_tab(static_cast<WindowId>(i + 1), "W" + std::to_string(i + 1), c.active[i]));
    }
    const auto got = choose_switch_target(ordered, c.action, c.foreground);
    // Stops the test at the first case without a target, because the lines below dereference the
    // result.
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(got->prev_id, c.prev) << c.what;
    EXPECT_EQ(got->target_id, c.target) << c.what;
  }
  EXPECT_FALSE(choose_switch_target({}, A, 5));
}

// A character's key and the cycle groups: tabs 1 Kiwi, 2 Lime, 3 on its login
// screen (no name), 4 Fig, 5 Plum, in tab order.
TEST(SwitchTarget, TableOfCharacterKeysAndCycleGroups) {
  const auto group = [](std::vector<std::string> members, bool back = false) {
    return BoundAction(CycleStep{"G", std::move(members), back});
  };
  const auto character = [](std::string name) { return BoundAction(FocusCharacter{std::move(name)}); };
  struct Case {
    const char* what;
    BoundAction action;
    std::optional<WindowId> foreground;
    WindowId active;  // 0: none
    std::optional<WindowId> prev;
    std::optional<WindowId> target;  // none: nothing to focus
  };
  // Take the members Plum (5), Kiwi (1), Lime (2). Next from 2 wraps to 5, and back from 5 wraps
  // to 2. From Fig (4), which is no member, the target is the first member, 5, while prev is still
  // 4: prev names the current client, whether or not it belongs to the group. With 99 in front,
  // which is no tab, the marked tab 2 counts as current.
  const std::vector<Case> cases = {
      {"a character from another client", character("Lime"), 1, 0, 1, 2},
      {"a character from a program that is no client", character("Fig"), 99, 2, 2, 4},
      {"a character without a tab", character("Nobody"), 1, 0, {}, {}},
      {"next in the order of members", group({"Plum", "Kiwi", "Lime"}), 1, 0, 1, 2},
      {"next wraps to the first member", group({"Plum", "Kiwi", "Lime"}), 2, 0, 2, 5},
      {"back from the first member wraps", group({"Plum", "Kiwi", "Lime"}, true), 5, 0, 5, 2},
      {"from a client outside the group: the first member", group({"Plum", "Kiwi"}), 4, 0, 4, 5},
      {"back from outside the group: the first member too", group({"Plum", "Kiwi"}, true), 3, 0, 3, 5},
      {"no window in front: the active member", group({"Kiwi", "Lime", "Plum"}), {}, 2, 2, 5},
      {"a member without a tab is skipped", group({"Kiwi", "Ghost", "Plum"}), 1, 0, 1, 5},
      {"one member with a tab", group({"Ghost", "Kiwi"}), 1, 0, 1, 1},
      {"no member has a tab", group({"Ghost"}), 1, 0, {}, {}},
      {"the three actions as before", BoundAction(HotkeyAction::NextWindow), 2, 0, 2, 3},
  };
  for (const Case& c : cases) {
    std::vector<TabInstance> ordered = {client_tab(1, "Kiwi"), client_tab(2, "Lime"), TabInstance{3, "Tarvo", false, std::nullopt},
                                        client_tab(4, "Fig"), client_tab(5, "Plum")};
    // Sets at most one mark. An active value of 0 matches none of the ids 1 to 5, so no tab is
    // marked.
    for (auto& t : ordered) t.active = t.id == c.active;
    const auto got = choose_bound_target(ordered, c.action, c.foreground);
    // Whether there is a target is compared first. A case that expects none ends at the continue
    // below, so its prev is not looked at.
    ASSERT_EQ(got.has_value(), c.target.has_value()) << c.what;
    if (!got) continue;
    EXPECT_EQ(got->prev_id, c.prev) << c.what;
    EXPECT_EQ(got->target_id, *c.target) << c.what;
  }
}

TEST(SwitchTarget, GroupTabsTakeTheFirstTabOfANameAndNeverAnUnnamedOne) {
  const std::vector<TabInstance> ordered = {TabInstance{7, "Tarvo", false, std::nullopt}, client_tab(8, "Kiwi"), client_tab(9, "Kiwi"),
                                            client_tab(2, "Lime")};
  // The result follows the list of names, not the tabs: Lime (2), then Kiwi (8). The second "Kiwi"
  // adds neither 8 again nor tab 9. The empty name does not match tab 7, which has no name, and
  // "Tarvo" is only that tab's title.
  const auto members = group_tabs(ordered, {"Lime", "Kiwi", "Kiwi", "", "Tarvo"});
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].id, 2u);
  EXPECT_EQ(members[1].id, 8u);
}

// ------------------------------------------------------------ switch_window

class RecordingWindows : public WindowSystem {
 public:
  std::vector<TabInstance> find_tab_instances() override { return {}; }
  // Records the call in place of focusing anything. Of the options only the origin is kept, so the
  // minimising options cannot be checked through this class.
  void focus_process_window(WindowId id, FocusOptions options) override {
    focused.push_back(id);
    origins.push_back(options.origin);
  }
  // Reports no window in front. The tests hand the foreground id to switch_window as an argument
  // instead.
  std::optional<WindowId> foreground_process() override { return std::nullopt; }
  std::expected<std::unique_ptr<InstanceLock>, AppError> acquire_instance_lock() override {
    return std::unexpected(AppError::already_running());
  }
  // Grows together with origins: the same index in both describes the same call.
  std::vector<WindowId> focused;
  std::vector<SwitchOrigin> origins;
};

// The tabs are stored as 30, 10, 20, but the configured order makes them Lime (20), Kiwi (30), Fig
// (10). Next therefore walks 20, 30, 10 and back to 20, which neither the stored order nor the
// order by id would give.
class SwitchWindow : public ::testing::Test {
 protected:
  SwitchWindow() {
    // Process ids in another order than the tabs, so tab order matters.
    EXPECT_TRUE(bus->report_detected_window(client_tab(30, "Kiwi")));
    EXPECT_TRUE(bus->report_detected_window(client_tab(10, "Fig")));
    EXPECT_TRUE(bus->report_detected_window(client_tab(20, "Lime")));
    context = HotkeyContext{io.get_executor(), windows, bus, &config, nullptr};
  }

  // Called from the initialiser of config, while the fixture is still being built, so it is static
  // and uses no member.
  static Config tab_order_config() {
    Config c;
    c.rozu_order = {"Lime", "Kiwi", "Fig"};
    return c;
  }

  // Calls switch_window directly, so neither the debounce nor the queue takes part. Without a
  // foreground id the current tab is the one marked active in the registry.
  void press(HotkeyAction action, std::optional<WindowId> foreground = std::nullopt) {
    switch_window(QueuedAction{action, {}}, context, foreground);
  }
  std::vector<WindowId> active_ids() const {
    std::vector<WindowId> out;
    for (const auto& t : bus->window_snapshot()) {
      if (t.active) out.push_back(t.id);
    }
    return out;
  }

  testing::LogCapture capture{"trace"};
  asio::io_context io;
  ConfigStore config{tab_order_config()};
  std::shared_ptr<RecordingWindows> windows = std::make_shared<RecordingWindows>();
  std::shared_ptr<WindowBus> bus = std::make_shared<WindowBus>();
  // Holds the address of config and an executor of io, so both must outlive it. The constructor
  // body fills it in once the other members exist.
  HotkeyContext context;
};

TEST_F(SwitchWindow, WalksTheTabOrderAndReportsTheFocusInATask) {
  press(HotkeyAction::NextWindow);  // nothing active: the first tab, Lime (20)
  ASSERT_EQ(windows->focused, std::vector<WindowId>({20}));
  EXPECT_TRUE(active_ids().empty()) << "the report runs later, on the runtime";
  io.run();
  // run() returns when no work is left and leaves the io_context stopped. Without restart() the
  // next run() would return at once, and the next report would never reach the bus.
  io.restart();
  EXPECT_EQ(active_ids(), std::vector<WindowId>({20}));
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "Focus changed: None -> 20"));

  // No foreground is passed, so a press starts from the mark set by the report before it. Each
  // report has to run before the next press, or that press would start from an old mark.
  press(HotkeyAction::NextWindow);
  io.run();
  io.restart();
  press(HotkeyAction::NextWindow);
  io.run();
  io.restart();
  press(HotkeyAction::NextWindow);  // Fig is last: wraps to Lime
  io.run();
  io.restart();
  EXPECT_EQ(windows->focused, std::vector<WindowId>({20, 30, 10, 20}));
  press(HotkeyAction::BackWindow);  // Lime is first: wraps to Fig
  EXPECT_EQ(windows->focused.back(), 10u);

  // The values checked below, None and 20, are those of the first press, so this is its line and
  // not that of a later switch.
  const auto line = capture.find("Switching window focus");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->level, Level::Info);
  EXPECT_EQ(line->target, "tarvo_rozu::hotkey");
  EXPECT_EQ(testing::LogCapture::field(*line, "action"), "NextWindow");
  EXPECT_EQ(testing::LogCapture::field(*line, "prev_id"), "None");
  EXPECT_EQ(testing::LogCapture::field(*line, "target_id"), "20");
}

TEST_F(SwitchWindow, APressSwallowedByTheMouseHookTellsTheSwitchSo) {
  // With Kiwi (30) in front, next leads to Fig (10), and the character key below names Fig too.
  // Both calls focus the same window, so the origins are what tells them apart.
  switch_window(QueuedAction{HotkeyAction::NextWindow, {}, SwitchOrigin::SwallowedInput}, context, 30);
  switch_window(QueuedAction{FocusCharacter{"Fig"}, {}, SwitchOrigin::OwnInput}, context, 30);
  EXPECT_EQ(windows->focused, std::vector<WindowId>({10, 10}));
  EXPECT_EQ(windows->origins, std::vector<SwitchOrigin>({SwitchOrigin::SwallowedInput, SwitchOrigin::OwnInput}));
}

TEST_F(SwitchWindow, TheForegroundWindowIsCurrentOverAStaleMark) {
  ASSERT_TRUE(bus->report_focus_change(std::nullopt, 20));  // the registry thinks Lime is in front
  // From the mark on 20 the next tab would be 30. From the window in front, 30, it is 10, so the
  // result shows which of the two was used.
  press(HotkeyAction::NextWindow, 30);                       // but Kiwi is
  EXPECT_EQ(windows->focused, std::vector<WindowId>({10}));
  io.run();
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "Focus changed: Some(30) -> 10"));
}

TEST_F(SwitchWindow, AFocusChangeReportedDuringTheGraceIsNotUndoneByTheSwitchsReport) {
  press(HotkeyAction::NextWindow, 30);                        // Kiwi in front: Fig is next
  // The switch from 30 to 10 has its report still waiting in io when this newer one arrives. When
  // io runs, the older report must leave the marks alone, or 10 would be marked although 20 came
  // later.
  ASSERT_TRUE(bus->report_focus_change(std::nullopt, 20));    // meanwhile the player went to Lime
  io.run();
  EXPECT_EQ(active_ids(), std::vector<WindowId>({20}));
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::events::window", "Focus report superseded by a newer one: Some(30) -> 10"));
}

TEST_F(SwitchWindow, ABusyRegistryStillSwitchesAndAnEmptyOneFocusesNothing) {
  {
    // The lock is held by the thread that presses, so a press that waited for it without limit
    // would never return. The check after the block shows that the press still found the stored
    // tabs and chose the first one, 20.
    auto writing = testing::RegistryProbe::hold_for_writing(*bus);  // a writer is busy: the press still counts
    press(HotkeyAction::NextWindow);
  }
  EXPECT_EQ(windows->focused, std::vector<WindowId>({20}));
  auto empty_bus = std::make_shared<WindowBus>();
  // From here on the presses see a registry without tabs, so there is no target and the list of
  // focused windows must not grow.
  context.window_bus = empty_bus;
  press(HotkeyAction::BackWindow);
  io.run();
  EXPECT_EQ(windows->focused, std::vector<WindowId>({20}));
  // Both presses are traced, but only the one that found a target is logged as a switch.
  EXPECT_EQ(capture.count(Level::Trace, "tarvo_rozu::hotkey", "Processing window switching"), 2u);
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Switching window focus"), 1u);
}

TEST_F(SwitchWindow, EveryPressSwitchesWhileAWriterNeverStops) {
  testing::LogCapture quiet{"warn"};  // ten thousand switches' lines are not the point here
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    // Retitles, focus changes and a window that comes and goes, without a pause.
    for (std::uint64_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
      (void)bus->report_title_change(30, "Kiwi", i % 2 ? "Kiwi" : "Kiwi - Warden - 3.1.2.5 - Release");
      (void)bus->report_focus_change(std::nullopt, i % 2 ? 10 : 20);
      // Window 40 is added when i % 3 is 0 and removed when it is 1, so presses meet the registry
      // with and without this fourth tab.
      if (i % 3 == 0) (void)bus->report_detected_window(client_tab(40, "Zed"));
      if (i % 3 == 1) (void)bus->report_window_closed(40);
    }
  });
  constexpr int kPresses = 10'000;
  // Window 30 is retitled by the writer but never closed, and its title keeps the "Kiwi" that the
  // tab order looks for. Each press therefore has a current tab to start from.
  for (int i = 0; i < kPresses; ++i) press(i % 2 ? HotkeyAction::BackWindow : HotkeyAction::NextWindow, 30);
  // Has to come before join(), since the writer's loop ends only on this flag. Keep ASSERT macros
  // out of the stretch between starting the thread and joining it: an early return would destroy a
  // joinable thread, which ends the program.
  stop = true;
  writer.join();
  // A press that got an empty list of tabs would focus nothing and leave the count short of
  // 10,000. The focus reports posted by these presses are not run here; only the focus calls
  // count.
  EXPECT_EQ(windows->focused.size(), static_cast<std::size_t>(kPresses));
}

TEST_F(SwitchWindow, ACharacterKeyFocusesItsTabOrLogsOneDebugLine) {
  switch_window(QueuedAction{FocusCharacter{"Fig"}, {}}, context, 30);
  EXPECT_EQ(windows->focused, std::vector<WindowId>({10}));
  const auto line = capture.find("Switching window focus");
  ASSERT_TRUE(line);
  EXPECT_EQ(testing::LogCapture::field(*line, "action"), "FocusCharacter");
  EXPECT_EQ(testing::LogCapture::field(*line, "prev_id"), "Some(30)");

  // Taken between the two presses, so that the lines of the second one are counted alone.
  const std::size_t lines = capture.records().size();
  switch_window(QueuedAction{FocusCharacter{"Nobody"}, {}}, context, 30);
  EXPECT_EQ(windows->focused.size(), 1u);
  ASSERT_EQ(capture.records().size(), lines + 2) << "the TRACE of the snapshot and one DEBUG line";
  EXPECT_TRUE(capture.has(Level::Debug, "tarvo_rozu::hotkey", "No tab for the character of this hotkey"));
}

// Exit ends the process at once with status 0, and a line queued just before
// (the press's own line) is in the file although the writer thread was busy.
[[noreturn]] void press_exit_with_a_busy_writer(const std::filesystem::path& dir, const HotkeyContext& context) {
  // Shared with the logger through install(), which replaces the logger in use, so the lines below
  // go to this folder.
  auto writer = std::make_shared<log::FileWriter>(dir, "tarvo_rozu.log", false, false, 128000);
  log::install(writer, log::Filter::parse("info"), /*replace=*/true);
  // Builds up a backlog ahead of the line that matters. If Exit ended the process without waiting
  // for the queue to be written, that line would likely be lost.
  for (int i = 0; i < 2000; ++i) TZ_INFO("tarvo_rozu::hotkey", "filler {}", i);
  TZ_INFO("tarvo_rozu::hotkey", "Processing hotkey action", log::kv("action", log::Raw{"Exit"}));
  switch_window(QueuedAction{HotkeyAction::Exit, {}}, context, std::nullopt);
  // If the Exit action ever returned, abort() would end the process with a status other than 0,
  // and the exit test would fail. It also keeps the promise of [[noreturn]].
  std::abort();  // not reached
}

TEST(SwitchWindowExit, EndsWithStatusZeroAndKeepsTheQueuedLines) {
  // A fixed folder: on Windows the dying statement runs in a new copy of this
  // test program, which must write where this one reads.
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tarvo-test-hotkey-exit";
  std::error_code ec;
  // A log left by an earlier run would satisfy the search below, so the folder is emptied first.
  // Passing ec turns errors into a value instead of an exception.
  std::filesystem::remove_all(dir, ec);
  asio::io_context io;
  const ConfigStore config{Config{}};
  const HotkeyContext context{io.get_executor(), std::make_shared<RecordingWindows>(), std::make_shared<WindowBus>(),
                              &config, nullptr};
  // The statement runs in a child process, so Exit ends the child and not this test program. The
  // parent checks the status and then reads what the child wrote.
  EXPECT_EXIT(press_exit_with_a_busy_writer(dir, context), ::testing::ExitedWithCode(0), "");
  std::stringstream text;
  // Reads each file in the folder, so the check does not depend on the name of the log file or on
  // how many there are.
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) text << std::ifstream(entry.path()).rdbuf();
  EXPECT_NE(text.str().find("Processing hotkey action action=Exit"), std::string::npos);
  std::filesystem::remove_all(dir, ec);
}

// ------------------------------------------------------------ debounce

TEST(Debounce, OnePressPer150MsPerBinding) {
  HotkeyDebounce debounce;
  const auto t0 = Clock::time_point{} + 10s;
  struct Step {
    std::uint32_t id;
    Clock::duration at;
    bool admitted;
  };
  // Only an admitted press sets the time that later ones are measured from. The refused press of
  // id 1 at 149 does not count: the one at 200 is measured from 0 and passes, while measured from
  // 149 it would be 51 ms and fail. The press at 350 is 150 ms after the one at 200, so the limit
  // itself is allowed.
  const std::vector<Step> steps = {
      {1, 0ms, true},
      {1, 100ms, false},  // too close to the acted press at 0
      {2, 100ms, true},   // another binding has its own time
      {1, 149ms, false},
      {1, 200ms, true},   // 200 ms after the acted press
      {1, 150ms, false},  // the clock reads earlier than the last acted press
      {1, 350ms, true},   // exactly 150 ms later
  };
  for (const Step& s : steps) {
    EXPECT_EQ(debounce.admit(s.id, t0 + s.at), s.admitted)
        << "id " << s.id << " at " << std::chrono::duration_cast<std::chrono::milliseconds>(s.at).count() << " ms";
  }
}

// ------------------------------------------------------------ the engine

class FakeRegistrar : public HotkeyRegistrar {
 public:
  // Refuses an id that another program has or that is still held here, so registering a key twice
  // without releasing it shows up as a failure in the tests. Only successful calls are recorded.
  std::expected<void, std::string> register_hotkey(const HotkeyRegistration& r) override {
    if (taken.contains(r.id) || held.contains(r.id)) return std::unexpected(std::string("Os { code: 1409 }"));
    modifiers_seen.push_back(r.os_modifiers());
    held.insert(r.id);
    return {};
  }
  // Succeeds for an id that is not held as well; erasing it then changes nothing.
  std::expected<void, std::string> unregister_hotkey(std::uint32_t id) override {
    held.erase(id);
    return {};
  }
  std::set<std::uint32_t> taken;  // held by another program
  std::set<std::uint32_t> held;
  // One entry per successful registration, in order. Unregistering does not take entries out
  // again.
  std::vector<std::uint32_t> modifiers_seen;
};

// Usable only with keys that registration_of accepts, because the result is dereferenced directly.
// The id does not depend on the action, which lets a test build a key with an empty action just to
// get its id.
std::uint32_t id_of(const HotKey& h) { return registration_of(h)->id; }

const HotKey kNext{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow};
const HotKey kBack{"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow};
const HotKey kExit{"C", {"ALT", "SHIFT"}, HotkeyAction::Exit};

class Engine : public ::testing::Test {
 protected:
  // The callback receives what the engine carries out itself on the hotkey thread. Here it only
  // records the action, so an Exit press does not end the test program.
  Engine()
      : engine(system, registrar, [this](const QueuedAction& a, const HotkeyContext&) { ran_here.push_back(a.action); }) {}

  // Gives the action bound to the key, or nothing when the key is not bound. For plain actions
  // only: std::get throws if the binding is a character key or a group step.
  std::optional<HotkeyAction> mapped(const HotKey& h) {
    auto actions = system.actions.read();
    auto it = actions->find(id_of(h));
    if (it == actions->end()) return std::nullopt;
    return std::get<HotkeyAction>(it->second);
  }
  void install_context(std::shared_ptr<ActionQueue> queue) {
    *system.context.write() = HotkeyContext{io.get_executor(), nullptr, nullptr, nullptr, std::move(queue)};
  }

  testing::LogCapture capture{"trace"};
  asio::io_context io;
  HotkeySystem system;
  FakeRegistrar registrar;
  std::vector<BoundAction> ran_here;
  // Must stay below system, registrar and ran_here. It is built from the first two, and its
  // callback writes to the third, so it has to be destroyed before them.
  HotkeyEngine engine;
  Clock::time_point t0 = Clock::time_point{} + 10s;
};

TEST_F(Engine, RegisterSkipsBadKeysAndTakenCombinations) {
  registrar.taken.insert(id_of(kBack));
  // Five keys with four outcomes: kNext and kExit register, F13 has no valid key code and gives
  // the warning, and kBack is taken. The last key is kExit's combination in other letter case, so
  // it has the same id and is refused. That makes two registrations and two errors.
  engine.apply(HotkeyRegister{{kNext, {"F13", {"ALT"}, HotkeyAction::Exit}, kBack, kExit,
                               {"c", {"alt", "Shift"}, HotkeyAction::NextWindow}}});
  EXPECT_EQ(mapped(kNext), HotkeyAction::NextWindow);
  EXPECT_EQ(mapped(kBack), std::nullopt);
  EXPECT_EQ(mapped(kExit), HotkeyAction::Exit) << "the duplicate of Exit failed to register and changed nothing";
  // Two entries for the two keys that succeeded. ModNoRepeat is added to the modifiers although
  // neither key names it.
  EXPECT_EQ(registrar.modifiers_seen, std::vector<std::uint32_t>(2, ModAlt | ModShift | ModNoRepeat));

  EXPECT_TRUE(capture.has(Level::Warn, "tarvo_rozu::hotkey", "Invalid key code"));
  EXPECT_EQ(capture.count(Level::Error, "tarvo_rozu::hotkey", "Failed to register hotkey"), 2u);
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Registered hotkey"), 2u);
  const auto line = capture.find("Registered hotkey");
  EXPECT_EQ(testing::LogCapture::field(*line, "key"), "1");
  EXPECT_EQ(testing::LogCapture::field(*line, "modifiers"), "[\"ALT\", \"SHIFT\"]");
  EXPECT_EQ(testing::LogCapture::field(*line, "action"), "NextWindow");
}

TEST_F(Engine, ReloadReplacesEveryBinding) {
  engine.apply(HotkeyRegister{{kNext, kBack}});
  // kBack is in the old set and in the new one. Its old registration has to be released first,
  // because the fake refuses an id that it still holds.
  engine.apply(HotkeyReload{{kBack, {"F5", {}, HotkeyAction::NextWindow}}});
  EXPECT_EQ(mapped(kNext), std::nullopt);
  EXPECT_EQ(mapped(kBack), HotkeyAction::BackWindow);
  EXPECT_EQ(mapped({"F5", {}, HotkeyAction::NextWindow}), HotkeyAction::NextWindow);
  EXPECT_EQ(registrar.held, std::set<std::uint32_t>({id_of(kBack), id_of({"F5", {}, {}})}));

  // An empty reload is a way to release everything: no key stays registered and no action stays
  // bound. It is logged like any other reload, hence the counts of 2.
  engine.apply(HotkeyReload{});
  EXPECT_TRUE(registrar.held.empty());
  EXPECT_TRUE(system.actions.read()->empty());
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Unregistered all hotkeys"), 2u);
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Hotkeys reloaded"), 2u);
}

// A switch never runs on the hotkey thread, whatever the queue holds: the
// thread owns the mouse hook, and a switch may wait on the system. A press the
// queue cannot take is dropped (one WARN per run of drops, its count once the
// queue takes presses again); only Exit is carried out on the spot.
TEST_F(Engine, PressesQueueTheirActionAndNeverSwitchOnTheHotkeyThread) {
  engine.apply(HotkeyRegister{{kNext, kBack, kExit}});

  engine.on_press(id_of(kNext), t0);
  EXPECT_TRUE(capture.has(Level::Warn, "tarvo_rozu::hotkey", "Hotkey context not initialized"));
  EXPECT_FALSE(capture.find("Processing hotkey action"));

  // Room for one action only, so a single queued press is enough to fill it.
  auto queue = std::make_shared<ActionQueue>(io.get_executor(), 1);
  install_context(queue);
  engine.on_press(id_of(kNext), t0 + 50ms);   // debounced: the press at t0 was acted upon
  engine.on_press(0xDEAD, t0 + 60ms);         // no binding
  engine.on_press(id_of(kNext), t0 + 200ms);  // queued
  engine.on_press(id_of(kBack), t0 + 210ms);  // queue full: dropped, with a warning
  engine.on_press(id_of(kNext), t0 + 400ms);  // still full: dropped quietly
  EXPECT_TRUE(ran_here.empty());
  EXPECT_EQ(capture.count(Level::Warn, "tarvo_rozu::hotkey", "Hotkey actions dropped while the switches before them are still queued"), 1u);
  // The queue is still full here, and Exit gets through all the same because it does not use the
  // queue.
  engine.on_press(id_of(kExit), t0 + 420ms);  // Exit ends the process from here
  EXPECT_EQ(ran_here, std::vector<BoundAction>({HotkeyAction::Exit}));

  // The queue kept the press at 200 ms, not a later one. Taking it out also makes the room that
  // the next press needs.
  const auto queued = queue->try_recv();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->action, BoundAction(HotkeyAction::NextWindow));
  EXPECT_EQ(queued->pressed, t0 + 200ms);
  EXPECT_EQ(queued->origin, SwitchOrigin::OwnInput);
  engine.on_press(id_of(kBack), t0 + 600ms);  // room again: queued, and the drops are counted
  const auto again = capture.find("Hotkey actions queued again");
  ASSERT_TRUE(again);
  // The two dropped presses are kBack at 210 ms and kNext at 400 ms.
  EXPECT_EQ(testing::LogCapture::field(*again, "dropped"), "2");
  EXPECT_EQ(queue->try_recv()->action, BoundAction(HotkeyAction::BackWindow));

  queue->close();  // the action task is gone
  engine.on_press(id_of(kNext), t0 + 800ms);
  install_context(nullptr);  // no queue at all
  engine.on_press(id_of(kNext), t0 + 1000ms);
  // Neither a closed queue nor a missing one makes the engine carry out the switch itself; Exit is
  // still the only action that ran here.
  EXPECT_EQ(ran_here, std::vector<BoundAction>({HotkeyAction::Exit}));
  EXPECT_EQ(capture.count(Level::Debug, "tarvo_rozu::hotkey", "Hotkey action dropped: the action task has ended"), 2u);
  // The seven are the presses at 200, 210, 400, 420, 600, 800 and 1000 ms, dropped ones included.
  // The press without a context, the debounced one and the unbound id do not get as far as this
  // line.
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Processing hotkey action"), 7u);
}

// The registrar of a desktop whose window in front the test chooses.
class ForegroundRegistrar : public FakeRegistrar {
 public:
  // Answers with what the test has set. Changing in_front alone tells the engine nothing; a change
  // is announced by calling on_foreground().
  bool game_in_front() override { return in_front; }
  void follow_foreground(bool on) override { following = on; }
  bool in_front = false;
  bool following = false;
};

TEST(EngineOnlyInGame, KeysFollowTheWindowInFront) {
  testing::LogCapture capture{"trace"};
  HotkeySystem system;
  ForegroundRegistrar registrar;
  HotkeyEngine engine(system, registrar, [](const QueuedAction&, const HotkeyContext&) {});
  const HotKey f1{"F1", {"ALT"}, HotkeyAction::NextWindow};
  // The key's own action, NextWindow, does not matter in an option's binding. The action beside it
  // is the one that gets bound, as the check on the stored actions below shows.
  const OptionBinding kiwi{f1, FocusCharacter{"Kiwi"}};
  const std::set<std::uint32_t> both = {id_of(kNext), id_of(f1)};

  // Another program in front: nothing is registered, and the foreground is followed.
  engine.apply(HotkeyRegister{{kNext}, {kiwi}, true});
  EXPECT_TRUE(registrar.following);
  EXPECT_TRUE(registrar.held.empty());
  EXPECT_TRUE(capture.has(Level::Info, "tarvo_rozu::hotkey", "Hotkeys wait for a game window in front"));

  struct Step {
    bool game_in_front;
    bool registered;
  };
  // The second true repeats the state and must not register anything again. The keys are
  // registered at the first and the last step, which gives the two DEBUG lines counted below.
  for (const Step step : {Step{true, true}, Step{true, true}, Step{false, false}, Step{true, true}}) {
    engine.on_foreground(step.game_in_front);
    EXPECT_EQ(registrar.held, step.registered ? both : std::set<std::uint32_t>{}) << step.game_in_front;
    EXPECT_EQ(engine.held_back(), !step.registered);
  }
  EXPECT_EQ(system.actions.read()->at(id_of(f1)), BoundAction(FocusCharacter{"Kiwi"}));
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Registered hotkey"), 0u) << "following is quiet";
  EXPECT_EQ(capture.count(Level::Debug, "tarvo_rozu::hotkey", "Hotkeys registered for the window in front"), 2u);

  // A key another program holds: its failure is logged once, not on every switch.
  registrar.taken.insert(id_of(f1));
  // f1 is still held when it is marked as taken, so nothing fails before it has been released
  // here. Both later returns to the game fail for f1, and only the first is logged.
  engine.on_foreground(false);
  engine.on_foreground(true);
  engine.on_foreground(false);
  engine.on_foreground(true);
  EXPECT_EQ(capture.count(Level::Error, "tarvo_rozu::hotkey", "Failed to register hotkey"), 1u);
  // Lets the reload below register f1 again.
  registrar.taken.clear();

  // Turned off: every key registered as before, whatever is in front.
  registrar.in_front = false;
  engine.apply(HotkeyReload{{kNext}, {kiwi}, false});
  EXPECT_FALSE(registrar.following);
  EXPECT_EQ(registrar.held, both);
  engine.on_foreground(false);
  EXPECT_EQ(registrar.held, both);
  // Unlike the quiet registrations that follow the foreground, a reload with the option off logs
  // each key it registers: 0 lines before, 2 now.
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Registered hotkey"), 2u);
}

// The bar that steps aside: the hotkey thread tells it each change of the
// window in front while it follows it, and answers the show/hide key itself;
// with only_in_game that key stays registered while it hides the bar.
TEST(EngineBar, FrontReportsAndTheShowHideKey) {
  testing::LogCapture capture{"trace"};
  HotkeySystem system;
  ForegroundRegistrar registrar;
  std::vector<QueuedAction> ran;
  HotkeyEngine engine(system, registrar, [&](const QueuedAction& a, const HotkeyContext&) { ran.push_back(a); });
  std::vector<std::string> told;
  // Sent before the first registration, so that the starting state of the window in front already
  // reaches the bar. The first function is told about the window in front, the second about hiding
  // and showing.
  engine.apply(HotkeyBarSignals{BarSignals{[&](bool game) { told.push_back(game ? "game" : "other"); },
                                           [&](bool hidden) { told.push_back(hidden ? "hidden" : "shown"); }}});
  // The NextWindow in this key is not used; the ToggleBar beside it in the binding decides what a
  // press does.
  const HotKey f12{"F12", {"CTRL"}, HotkeyAction::NextWindow};
  const OptionBinding toggle{f12, ToggleBar{}};

  // Following starts with where things stand; only changes are told after that.
  registrar.in_front = true;
  // The foreground is followed for the bar's sake here, although only_in_game is off. The
  // registration itself tells the first "game".
  engine.apply(HotkeyRegister{{kNext}, {toggle}, false, true});
  EXPECT_TRUE(registrar.following);
  // The first true repeats what was told at registration and adds nothing. Then false gives
  // "other", the second false is silent, and true gives "game".
  for (bool game : {true, false, false, true}) engine.on_foreground(game);
  EXPECT_EQ(told, (std::vector<std::string>{"game", "other", "game"}));

  // The key is answered here, never queued as a switch; a press within the
  // debounce window counts once.
  told.clear();
  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
  // No context or queue is installed in this test, and the key works all the same, because the
  // engine answers it without either.
  engine.on_press(id_of(f12), t0);
  engine.on_press(id_of(f12), t0 + std::chrono::milliseconds(50));
  engine.on_press(id_of(f12), t0 + std::chrono::milliseconds(400));
  EXPECT_EQ(told, (std::vector<std::string>{"hidden", "shown"}));
  EXPECT_TRUE(ran.empty());

  // With only_in_game: another program in front releases every key but the
  // show/hide key while the bar is hidden by it.
  engine.apply(HotkeyReload{{kNext}, {toggle}, true, true});
  // The bar was left shown by the press at 400 ms, so this press hides it.
  engine.on_press(id_of(f12), t0 + std::chrono::seconds(1));
  ASSERT_TRUE(engine.bar_hidden_by_key());
  engine.on_foreground(false);
  // If this key were released as well, a hidden bar could not be brought back by its key while
  // another program is in front.
  EXPECT_EQ(registrar.held, std::set<std::uint32_t>{id_of(f12)});
  engine.on_foreground(true);
  EXPECT_EQ(registrar.held, (std::set<std::uint32_t>{id_of(kNext), id_of(f12)}));
  engine.on_foreground(false);
  engine.on_press(id_of(f12), t0 + std::chrono::seconds(2));  // shown again from the other program
  EXPECT_FALSE(engine.bar_hidden_by_key());
  // Showing the bar ends the reason to keep the key, so it is released at once, without waiting
  // for a change of the window in front.
  EXPECT_TRUE(registrar.held.empty());
  // The show/hide key stayed held when the game came back to the front. Registering it a second
  // time would have been refused by the fake and logged here.
  EXPECT_EQ(capture.count(Level::Error, "tarvo_rozu::hotkey", "Failed to register hotkey"), 0u);

  // No longer following: nothing more is told.
  told.clear();
  engine.apply(HotkeyReload{{kNext}, {}, false, false});
  EXPECT_FALSE(registrar.following);
  engine.on_foreground(false);
  EXPECT_TRUE(told.empty());
}

// The bar shown or hidden otherwise than by its key (a second start, the
// notification-area icon): the key's state follows, so its next press does
// the opposite of what the player sees; with only_in_game and another program
// in front, the key stays registered exactly while the bar is hidden.
TEST(EngineBar, ShownOrHiddenByTheBarTheKeyFollows) {
  HotkeySystem system;
  ForegroundRegistrar registrar;
  HotkeyEngine engine(system, registrar, [](const QueuedAction&, const HotkeyContext&) {});
  std::vector<std::string> told;
  engine.apply(HotkeyBarSignals{BarSignals{[](bool) {}, [&](bool hidden) { told.push_back(hidden ? "hidden" : "shown"); }}});
  const HotKey f12{"F12", {"CTRL"}, HotkeyAction::NextWindow};
  const OptionBinding toggle{f12, ToggleBar{}};
  registrar.in_front = true;
  engine.apply(HotkeyRegister{{kNext}, {toggle}, true, true});

  const auto t0 = std::chrono::steady_clock::time_point{} + std::chrono::seconds(10);
  engine.on_press(id_of(f12), t0);
  engine.apply(HotkeyBarHidden{false});  // a second start showed it
  engine.on_press(id_of(f12), t0 + std::chrono::seconds(1));
  // The entries are the first press, the report that the bar is shown, and the second press. Had
  // the key kept its own idea of a hidden bar, the second press would have shown it again.
  EXPECT_EQ(told, (std::vector<std::string>{"hidden", "shown", "hidden"}));
  EXPECT_TRUE(engine.bar_hidden_by_key());

  // Sets the state back to shown before the game leaves the front, so that there is no reason to
  // keep a key held.
  engine.apply(HotkeyBarHidden{false});
  engine.on_foreground(false);
  EXPECT_TRUE(registrar.held.empty());
  engine.apply(HotkeyBarHidden{true});  // the icon's menu hid it
  EXPECT_EQ(registrar.held, std::set<std::uint32_t>{id_of(f12)});
  // A repeated report must not change the set: the key is held already.
  engine.apply(HotkeyBarHidden{true});
  EXPECT_EQ(registrar.held, std::set<std::uint32_t>{id_of(f12)});
  engine.apply(HotkeyBarHidden{false});
  EXPECT_TRUE(registrar.held.empty());
  engine.on_foreground(true);
  EXPECT_EQ(registrar.held, (std::set<std::uint32_t>{id_of(kNext), id_of(f12)}));
}

// While a hotkey field has the keyboard every key is released; a reload
// then logs its registrations and releases them again; the end of the pause
// brings back what the window in front allows.
TEST(EnginePause, KeysStepAsideForAHotkeyField) {
  testing::LogCapture capture{"trace"};
  HotkeySystem system;
  ForegroundRegistrar registrar;
  registrar.in_front = true;
  HotkeyEngine engine(system, registrar, [](const QueuedAction&, const HotkeyContext&) {});
  const HotKey mouse5{"MOUSE5", {}, HotkeyAction::NextWindow};
  engine.apply(HotkeyRegister{{kNext}, {OptionBinding{mouse5, HotkeyAction::NextWindow}}});
  // The mouse button gets its id from its modifiers, here 0, and its virtual key code.
  const std::set<std::uint32_t> both = {id_of(kNext), hotkey_id(0, kVkSideButton2)};
  EXPECT_EQ(registrar.held, both);

  engine.apply(HotkeyPause{true});
  EXPECT_TRUE(registrar.held.empty());
  // Removes the lines of the first registration, so the count below belongs to the reload alone.
  capture.clear();
  // Swaps kNext for kBack during the pause. The new set is tried and logged, then released, and it
  // comes into force when the pause ends.
  engine.apply(HotkeyReload{{kBack}, {OptionBinding{mouse5, HotkeyAction::NextWindow}}});
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Registered hotkey"), 2u);
  EXPECT_TRUE(registrar.held.empty());
  engine.apply(HotkeyPause{false});
  EXPECT_EQ(registrar.held, (std::set<std::uint32_t>{id_of(kBack), hotkey_id(0, kVkSideButton2)}));
}

TEST(MinimizeInactive, WhomASwitchMinimises) {
  const auto tab = [](WindowId id, std::optional<std::string> name) {
    return TabInstance{id, name ? *name + " - Warden - 3.1 - Release" : "Tarvo", false, name};
  };
  const std::vector<TabInstance> tabs = {tab(1, "Kiwi"), tab(2, "Lime"), tab(3, std::nullopt), tab(4, "Fig"),
                                         tab(4, "Fig")};
  struct Case {
    WindowId chosen;
    std::vector<std::string> never;
    std::vector<WindowId> minimised;
  };
  // With 1 chosen, 2 and 4 are minimised: tab 3 has no character name, and the second tab 4 adds
  // nothing. Choosing 2 and sparing Fig leaves 1. An id without a tab, 9, excludes nobody, and
  // "kiwi" does not spare Kiwi because case counts.
  for (const Case& c : {Case{1, {}, {2, 4}}, Case{2, {"Fig"}, {1}}, Case{3, {"Kiwi", "Lime", "Fig"}, {}},
                        Case{9, {"kiwi"}, {1, 2, 4}}}) {
    EXPECT_EQ(clients_to_minimize(tabs, c.chosen, c.never), c.minimised) << c.chosen;
  }
  Config config;
  // With the option off, its default here, a switch neither restores a minimised client nor
  // minimises the others.
  EXPECT_FALSE(focus_options(config, tabs, 1).restore_minimized);
  EXPECT_TRUE(focus_options(config, tabs, 1).minimize_after.empty());
  config.minimize_inactive = true;
  const FocusOptions on = focus_options(config, tabs, 1);
  EXPECT_TRUE(on.restore_minimized) << "a client minimised by the option comes back";
  EXPECT_EQ(on.minimize_after, (std::vector<WindowId>{2, 4}));
}

TEST_F(Engine, AnOptionsKeyQueuesItsOwnActionAndAMouseButtonsIsSwallowedInput) {
  const HotKey ctrl1{"1", {"CTRL"}, HotkeyAction::NextWindow};
  const HotKey mouse5{"MOUSE5", {"CTRL"}, HotkeyAction::NextWindow};
  engine.apply(HotkeyRegister{{kNext},
                              {OptionBinding{ctrl1, CycleStep{"Healers", {"Kiwi", "Lime"}, true}},
                               OptionBinding{mouse5, FocusCharacter{"Kiwi"}}}});
  EXPECT_EQ(capture.count(Level::Info, "tarvo_rozu::hotkey", "Registered hotkey"), 3u);
  auto queue = std::make_shared<ActionQueue>(io.get_executor(), 4);
  install_context(queue);
  engine.on_press(id_of(ctrl1), t0);
  // Comes at the same time as the press before it and is still accepted, because the debounce
  // keeps a separate time for each binding.
  engine.on_press(hotkey_id(ModControl, kVkSideButton2), t0);
  const auto queued = queue->try_recv();
  ASSERT_TRUE(queued);
  EXPECT_EQ(queued->action, BoundAction(CycleStep{"Healers", {"Kiwi", "Lime"}, true}));
  EXPECT_EQ(queued->origin, SwitchOrigin::OwnInput);
  const auto processing = capture.find("Processing hotkey action");
  // The first press is logged as GroupBack because its CycleStep has the back flag set; the
  // NextWindow in ctrl1 itself plays no part.
  EXPECT_EQ(testing::LogCapture::field(*processing, "action"), "GroupBack");
  const auto button = queue->try_recv();
  ASSERT_TRUE(button);
  EXPECT_EQ(button->action, BoundAction(FocusCharacter{"Kiwi"}));
  EXPECT_EQ(button->origin, SwitchOrigin::SwallowedInput) << "the hook swallowed the press: no input reached the bar";
}

TEST_F(Engine, CommandQueueKeepsOrderAndWakesTheThread) {
  int wakes = 0;
  // The callback runs once per successful send. In this test it only counts, and the commands are
  // fetched by hand below.
  HotkeyCommandQueue queue([&] { ++wakes; });
  ASSERT_TRUE(queue.send(HotkeyRegister{{kNext}}));
  ASSERT_TRUE(queue.send(HotkeyReload{{kBack}}));
  EXPECT_EQ(wakes, 2);
  while (auto command = queue.try_recv()) engine.apply(*command);
  // Shows the order: had the reload been applied before the register command, kNext would still be
  // bound.
  EXPECT_EQ(mapped(kNext), std::nullopt);
  EXPECT_EQ(mapped(kBack), HotkeyAction::BackWindow);
  // After closing, send() reports failure instead of accepting a command.
  queue.close();
  EXPECT_FALSE(queue.send(HotkeyReload{}));
}

}  // namespace
}  // namespace tarvo
