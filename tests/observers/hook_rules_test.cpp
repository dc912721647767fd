#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "observers/hook_rules.hpp"
#include "support/log_capture.hpp"

namespace tarvo::hooks {
namespace {

constexpr const char* kGame = "Kiwi - Warden - 3.1.2.5 - Release";
constexpr const char* kBare = "Tarvo";

// A desktop of windows: handle -> title, top-level window, process.
struct FakeOs : HookOs {
  struct Window {
    std::optional<std::string> title;
    Hwnd root = 0;
    std::uint32_t pid = 0;
    std::uint32_t thread = 0;
  };
  std::map<Hwnd, Window> windows;
  std::map<std::uint32_t, bool> game_process;
  int process_tests = 0;

  std::optional<std::string> window_title(Hwnd h) override {
    auto it = windows.find(h);
    return it == windows.end() ? std::nullopt : it->second.title;
  }
  Hwnd root_of(Hwnd h) override {
    auto it = windows.find(h);
    return it == windows.end() ? 0 : it->second.root;
  }
  std::uint32_t thread_of(Hwnd h) override {
    auto it = windows.find(h);
    return it == windows.end() ? 0 : it->second.thread;
  }
  std::uint32_t pid_of(Hwnd h) override {
    auto it = windows.find(h);
    return it == windows.end() ? 0 : it->second.pid;
  }
  bool is_tarvo_process(std::uint32_t pid) override {
    ++process_tests;
    return game_process[pid];
  }
  int window_searches = 0;
  std::vector<std::uint32_t> searched_threads;  // of the last search
  bool has_other_window(std::uint32_t pid, Hwnd except, const std::vector<std::uint32_t>& threads) override {
    ++window_searches;
    searched_threads = threads;
    for (const auto& [h, w] : windows) {
      const bool on_thread = threads.empty() || std::find(threads.begin(), threads.end(), w.thread) != threads.end();
      if (h != except && on_thread && w.pid == pid && w.root == h && w.title) return true;
    }
    return false;
  }
  std::vector<OwnedWindow> windows_of(std::uint32_t pid) override {
    std::vector<OwnedWindow> owned;
    for (const auto& [h, w] : windows) {
      if (w.pid == pid && w.root == h && w.title) owned.push_back({h, w.thread});
    }
    return owned;
  }
};

struct HookFixture : ::testing::Test {
  HookFixture() : channel(rt::make_mpsc<ObserverEvent>(kEventChannelCapacity)) { globals.offer_sender(channel.first); }

  std::vector<ObserverEvent> drain() {
    std::vector<ObserverEvent> out;
    while (auto e = channel.second.try_recv()) out.push_back(std::move(*e));
    return out;
  }
  // `thread`: the thread that reports it; by default the window's own.
  void report(std::uint32_t event, Hwnd h, std::int32_t obj = 0, std::int32_t child = 0,
              std::optional<std::uint32_t> thread = std::nullopt) {
    handle_hook_report(globals, os, HookReport{event, h, obj, child, thread.value_or(os.thread_of(h))});
  }

  HookGlobals globals;
  FakeOs os;
  std::pair<EventSender, EventReceiver> channel;
};

TEST_F(HookFixture, FilterTableDecidesWhichReportsBecomeEvents) {
  os.windows[1] = {kGame, 1, 100};     // game window, game process
  os.windows[2] = {kGame, 2, 200};     // game title, other process
  os.windows[3] = {"Browser", 3, 300}; // not a game
  os.windows[4] = {std::nullopt, 4, 100};
  os.game_process = {{100, true}, {200, false}, {300, false}};
  struct Case {
    const char* what;
    std::uint32_t event;
    Hwnd hwnd;
    std::int32_t obj;
    std::int32_t child;
    int expected_index;  // ObserverEvent alternative, -1 for none
    bool activity;
  } cases[] = {
      {"create of a game window", kEventObjectCreate, 1, 0, 0, 0, true},
      {"create of a child object", kEventObjectCreate, 1, -4, 0, -1, false},
      {"create with a child id", kEventObjectCreate, 1, 0, 3, -1, false},
      {"create, game title in another process", kEventObjectCreate, 2, 0, 0, -1, true},
      {"create of a foreign window", kEventObjectCreate, 3, 0, 0, -1, true},
      {"create without a title", kEventObjectCreate, 4, 0, 0, -1, true},
      {"foreground of a game window", kEventSystemForeground, 1, 0, 0, 2, true},
      {"foreground of a game title in another process", kEventSystemForeground, 2, 0, 0, -1, true},
      {"foreground of a child object is not filtered", kEventSystemForeground, 1, -4, 0, 2, true},
      {"foreground of a foreign window", kEventSystemForeground, 3, 0, 0, -1, true},
      {"destroy of any window", kEventObjectDestroy, 3, 0, 0, 1, true},
      {"destroy of a child object", kEventObjectDestroy, 3, 0, 5, -1, false},
      {"destroy of a vanished window", kEventObjectDestroy, 99, 0, 0, 1, true},
      {"null window", kEventObjectCreate, 0, 0, 0, -1, false},
      {"another event id", 0x800B, 1, 0, 0, -1, true},
  };
  for (const auto& c : cases) {
    globals.last_event_secs = 0;
    globals.games.lock()->title_cache.clear();
    report(c.event, c.hwnd, c.obj, c.child);
    auto events = drain();
    if (c.expected_index < 0) {
      EXPECT_TRUE(events.empty()) << c.what;
    } else {
      ASSERT_EQ(events.size(), 1u) << c.what;
      EXPECT_EQ(static_cast<int>(events[0].index()), c.expected_index) << c.what;
    }
    EXPECT_EQ(globals.last_event_secs != 0, c.activity) << c.what;
  }
}

TEST_F(HookFixture, TitlesComeFromTheTopLevelWindowAndNameChangesFollowTheCache) {
  testing::LogCapture logs("info");
  os.windows[10] = {std::nullopt, 10, 100};  // shown first without a title
  os.windows[11] = {"child", 10, 100};       // a child window of it
  os.game_process[100] = true;
  report(kEventObjectCreate, 10);
  report(kEventObjectNameChange, 11);  // child report, top-level title missing: child's title is no game title
  EXPECT_TRUE(drain().empty());

  os.windows[10].title = kGame;
  report(kEventObjectNameChange, 11);  // late recognition through the top-level window's title
  report(kEventObjectNameChange, 10);  // the same title again
  os.windows[10].title = "Lime - Warden - 3.1.2.5 - Release";
  report(kEventObjectNameChange, 10);
  auto events = drain();
  ASSERT_EQ(events.size(), 2u);
  const auto& created = std::get<WindowCreated>(events[0]);
  EXPECT_EQ(created.window_id, 100u);
  EXPECT_EQ(created.process_id, 100u);
  EXPECT_EQ(created.title, kGame);
  const auto& changed = std::get<WindowTitleChanged>(events[1]);
  EXPECT_EQ(changed.old_title, kGame);
  EXPECT_EQ(changed.new_title, "Lime - Warden - 3.1.2.5 - Release");
  EXPECT_TRUE(logs.has(log::Level::Info, "tarvo_rozu::observer::windows",
                       "\xE2\x8F\xAD\xEF\xB8\x8F Title unchanged, skipping event"));
  for (const auto& r : logs.records()) {  // INFO never shows a title
    for (const auto& f : r.fields) {
      if (f.name.find("title") != std::string_view::npos)
        EXPECT_EQ(testing::LogCapture::field(r, f.name), "<redacted>") << r.message;
    }
  }

  // A title that is no game title: nothing, not even a process test.
  os.windows[12] = {"Notes - Editor", 12, 100};
  const int tests_before = os.process_tests;
  report(kEventObjectNameChange, 12);
  EXPECT_TRUE(drain().empty());
  EXPECT_EQ(os.process_tests, tests_before);

  os.windows.erase(12);  // the process's last other window goes first
  report(kEventObjectDestroy, 10);
  EXPECT_FALSE(globals.games.lock()->title_cache.contains(100));
}

// On Windows a window is gone by the time its destroy report is handled: its
// process is then found through the thread that reported it. The game
// windows the hooks saw decide without asking the system.
TEST_F(HookFixture, AGameProcessLosesItsTabOnlyWithItsLastWindow) {
  os.windows[1] = {kGame, 1, 100, 11};      // the client's main window
  os.windows[2] = {"Options", 2, 100, 11};  // a dialog of the same client
  os.windows[3] = {"Browser", 3, 300, 31};  // another program
  os.game_process[100] = true;
  report(kEventObjectCreate, 1);
  drain();

  struct Step {
    const char* what;
    Hwnd destroyed;
    std::uint32_t thread;            // the reporting thread
    bool gone_first;                 // the window is gone before its report is handled
    std::optional<WindowId> closed;  // the WindowDestroyed sent, if any
  } steps[] = {
      {"another program's window: sent", 3, 31, false, 300},
      {"a dialog, still there when reported: kept", 2, 11, false, std::nullopt},
      {"a dialog, gone when reported: kept", 2, 11, true, std::nullopt},
      {"the last game window, gone when reported: sent", 1, 11, true, 100},
      {"a later window of that thread: no process to name", 5, 11, true, 0},
  };
  for (const auto& step : steps) {
    os.windows.try_emplace(step.destroyed, FakeOs::Window{"Later", step.destroyed, 100, 11});
    if (step.gone_first) os.windows.erase(step.destroyed);
    report(kEventObjectDestroy, step.destroyed, 0, 0, step.thread);
    auto events = drain();
    if (step.closed) {
      ASSERT_EQ(events.size(), 1u) << step.what;
      EXPECT_EQ(std::get<WindowDestroyed>(events[0]).window_id, *step.closed) << step.what;
    } else {
      EXPECT_TRUE(events.empty()) << step.what;
    }
    os.windows.erase(step.destroyed);
  }
  EXPECT_EQ(os.window_searches, 0);
  EXPECT_FALSE(globals.games.lock()->title_cache.contains(100));
  EXPECT_TRUE(globals.games.lock()->game_threads.empty());
  EXPECT_FALSE(globals.games.lock()->game_windows.contains(100));
}

// A client found at start: its windows and threads are looked up once then,
// so its dialogs and its last window are decided like those the hooks saw.
// Only a client whose windows could not be listed is asked about later.
TEST_F(HookFixture, AClientFoundAtStartIsDecidedByItsWindowsListedThen) {
  os.windows[6] = {kGame, 6, 200, 21};
  os.windows[7] = {"Options", 7, 200, 21};
  os.game_process = {{200, true}, {300, true}};
  remember_game_windows(globals, os, {TabInstance{200, kGame, false, "Kiwi"}, TabInstance{300, kGame, false, "Lime"}});

  report(kEventObjectDestroy, 7);  // the dialog, still there
  EXPECT_TRUE(drain().empty());
  os.windows.erase(7);
  os.windows.erase(6);
  report(kEventObjectDestroy, 6, 0, 0, 21);  // the last window, gone: found through its thread
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::get<WindowDestroyed>(events[0]).window_id, 200u);
  EXPECT_EQ(os.window_searches, 0);

  // Process 300 listed no window (it closed it meanwhile): the system is asked.
  os.windows[9] = {"Options", 9, 300, 31};
  report(kEventObjectDestroy, 9);
  EXPECT_EQ(os.window_searches, 1);
  EXPECT_TRUE(os.searched_threads.empty());  // no thread known: the whole desktop
}

TEST_F(HookFixture, WindowsFoundAtStartRetitleAsTitleChanges) {
  os.windows[1] = {"Lime - Fletcher - 3.1.2.5 - Release", 1, 100};
  os.windows[2] = {kGame, 2, 200};
  os.game_process = {{100, true}, {200, true}};
  report(kEventObjectCreate, 1);  // the hooks saw this one come
  drain();
  remember_game_windows(globals, os, {TabInstance{100, "stale", false, std::nullopt},
                                      TabInstance{200, kBare, false, std::nullopt}});
  EXPECT_EQ(globals.games.lock()->title_cache[100], "Lime - Fletcher - 3.1.2.5 - Release");  // the hooks' title stays

  report(kEventObjectNameChange, 2);  // the first login of a client found at start
  auto events = drain();
  ASSERT_EQ(events.size(), 1u);
  const auto& changed = std::get<WindowTitleChanged>(events[0]);
  EXPECT_EQ(changed.window_id, 200u);
  EXPECT_EQ(changed.old_title, kBare);
  EXPECT_EQ(changed.new_title, kGame);
}

// Each game window in front is activated with the game window in front
// before it. Other programs' windows in between, a browser titled like the
// game among them, change nothing: the client before them stays the previous.
TEST_F(HookFixture, ActivationsCarryThePreviousGameWindow) {
  os.windows[1] = {kGame, 1, 100};
  os.windows[2] = {kGame, 2, 200};
  os.windows[3] = {"Tarvo - Patch notes 3.1.2.5 - Release - Browser", 3, 300};  // a game title, another program
  os.windows[4] = {"Notes", 4, 400};
  os.windows[5] = {kGame, 5, 500};  // a game title in a process that cannot be read
  os.game_process = {{100, true}, {200, true}, {300, false}, {400, false}};
  struct Step {
    Hwnd in_front;
    std::optional<WindowId> activated;  // nothing: no event
    std::optional<WindowId> previous;
  };
  const Step steps[] = {
      {1, 100, std::nullopt},
      {3, std::nullopt, std::nullopt},
      {2, 200, 100},
      {4, std::nullopt, std::nullopt},
      {3, std::nullopt, std::nullopt},
      {5, std::nullopt, std::nullopt},
      {2, 200, 200},
      {1, 100, 200},
  };
  for (const Step& step : steps) {
    report(kEventSystemForeground, step.in_front);
    const auto events = drain();
    if (!step.activated) {
      EXPECT_TRUE(events.empty()) << "window " << step.in_front;
      continue;
    }
    ASSERT_EQ(events.size(), 1u) << "window " << step.in_front;
    const auto& activated = std::get<WindowActivated>(events[0]);
    EXPECT_EQ(activated.window_id, *step.activated) << "window " << step.in_front;
    EXPECT_EQ(activated.previous_window_id, step.previous) << "window " << step.in_front;
  }
  EXPECT_EQ(globals.last_foreground_pid.load(), 100u);
}

TEST_F(HookFixture, AFullOrClosedChannelDropsWithoutWaiting) {
  testing::LogCapture logs("debug");
  os.windows[1] = {"Browser", 1, 7};
  for (std::size_t i = 0; i < kEventChannelCapacity; ++i) report(kEventObjectDestroy, 1);
  EXPECT_EQ(logs.count(log::Level::Debug, "tarvo_rozu::observer::windows", "Event channel full, WindowDestroyed dropped"),
            0u);
  report(kEventObjectDestroy, 1);
  auto dropped = logs.find("Event channel full, WindowDestroyed dropped");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(testing::LogCapture::field(*dropped, "error"), "no available capacity");
  EXPECT_EQ(testing::LogCapture::field(*dropped, "pid"), "7");

  logs.clear();
  { auto gone = std::move(channel.second); }
  report(kEventObjectDestroy, 1);
  dropped = logs.find("Event channel full, WindowDestroyed dropped");
  ASSERT_NE(dropped, nullptr);
  EXPECT_EQ(testing::LogCapture::field(*dropped, "error"), "channel closed");
}

TEST(HookRules, OnlyTheFirstSenderIsKept) {
  testing::LogCapture logs("debug");
  HookGlobals globals;
  auto first = rt::make_mpsc<ObserverEvent>(2);
  auto second = rt::make_mpsc<ObserverEvent>(2);
  EXPECT_TRUE(globals.offer_sender(first.first));
  EXPECT_FALSE(globals.offer_sender(second.first));
  EXPECT_TRUE(logs.has(log::Level::Debug, "tarvo_rozu::observer::windows",
                       "Sender cell already initialized; reusing existing"));
}

TEST(HookRules, WatchdogThresholdAndDecision) {
  const std::pair<std::optional<std::string_view>, std::uint64_t> thresholds[] = {
      {"45", 45}, {"+45", 45}, {"0", 0}, {"18446744073709551615", 18446744073709551615ull},
      {"-5", 30}, {" 45", 30}, {"45s", 30}, {"", 30}, {"+", 30}, {"18446744073709551616", 30}, {std::nullopt, 30},
  };
  for (const auto& [text, expected] : thresholds) {
    EXPECT_EQ(parse_watchdog_secs(text), expected) << (text ? *text : "<unset>");
  }
  EXPECT_EQ(watchdog_idle(1000, 970, 30), std::nullopt);  // exactly the threshold: keep waiting
  EXPECT_EQ(watchdog_idle(1000, 969, 30), std::optional<std::uint64_t>(31));
  EXPECT_EQ(watchdog_idle(1000, 1005, 0), std::nullopt);  // a clock that went back counts as 0
  EXPECT_EQ(watchdog_idle(1000, 999, 0), std::optional<std::uint64_t>(1));
}

TEST(HookRules, PollingDerivesEventsFromTwoListings) {
  auto win = [](WindowId id, bool active, const char* title = "T") { return TabInstance{id, title, active, {}}; };
  // First pass: every window created, none activated (even an active one).
  auto first = derive_poll_events({}, key_by_id({win(1, false), win(2, true)}), 5);
  ASSERT_EQ(first.size(), 2u);
  for (const auto& e : first) {
    ASSERT_TRUE(std::holds_alternative<WindowCreated>(e));
    EXPECT_EQ(std::get<WindowCreated>(e).process_id, 0u);
    EXPECT_EQ(std::get<WindowCreated>(e).timestamp, 5u);
  }
  // Window 1 gains the foreground from 2, 3 is new (already active: created only), 2's title changed: nothing.
  const auto before = key_by_id({win(1, false), win(2, true)});
  auto next = derive_poll_events(before, key_by_id({win(1, true), win(2, false, "New"), win(3, true)}), 6);
  int created = 0, activated = 0;
  for (const auto& e : next) {
    if (auto* c = std::get_if<WindowCreated>(&e)) {
      EXPECT_EQ(c->window_id, 3u);
      ++created;
    } else if (auto* a = std::get_if<WindowActivated>(&e)) {
      EXPECT_EQ(a->window_id, 1u);
      EXPECT_EQ(a->previous_window_id, std::optional<WindowId>(2));
      ++activated;
    } else {
      ADD_FAILURE() << to_diag(e);
    }
  }
  EXPECT_EQ(created, 1);
  EXPECT_EQ(activated, 1);
  // Closed windows are destroyed; no previously active window gives no previous id.
  auto closed = derive_poll_events(key_by_id({win(1, false), win(2, false)}), key_by_id({win(1, true)}), 7);
  ASSERT_EQ(closed.size(), 2u);
  EXPECT_EQ(std::get<WindowDestroyed>(closed[0]).window_id, 2u);
  EXPECT_EQ(std::get<WindowActivated>(closed[1]).previous_window_id, std::nullopt);
  // Two entries with one id: the later one wins.
  EXPECT_EQ(key_by_id({win(4, false, "a"), win(4, false, "b")}).at(4).title, "b");
}

}  // namespace
}  // namespace tarvo::hooks
