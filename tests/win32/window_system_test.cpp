// Game window discovery and focus against real Tarvo.exe test clients.
//
// Other programs (and other test runs) may have windows on the same desktop,
// so every assertion looks only at the entries of this test's own clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "events/tab_order.hpp"
#include "models/config_store.hpp"
#include "support/log_capture.hpp"
#include "os/win32/integrity.hpp"
#include "os/win32/text.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"
#include "win32/support/clients.hpp"

namespace tarvo {
namespace {

using testing::ClientOptions;
using testing::FakeClient;
using testing::TempDir;

constexpr std::string_view kTarget = "tarvo_rozu::system::win";

using ClientPtr = std::unique_ptr<FakeClient>;
using namespace std::chrono_literals;

class WindowSystemTest : public ::testing::Test {
 protected:
  static ClientPtr start(ClientOptions options) {
    auto client = FakeClient::start(std::move(options));
    if (!client) {
      ADD_FAILURE() << client.error();
      return nullptr;
    }
    return std::move(*client);
  }

  // This test's entries of a listing, in listing order.
  static std::vector<TabInstance> entries_of(const std::vector<TabInstance>& all, DWORD pid) {
    std::vector<TabInstance> out;
    std::copy_if(all.begin(), all.end(), std::back_inserter(out), [&](const TabInstance& t) { return t.id == pid; });
    return out;
  }

  // Brings one window of the client to the front the way a user would.
  static void bring_to_front(FakeClient& client, HWND window, int index = 0) {
    ASSERT_TRUE(client.command("@" + std::to_string(index) + " foreground"));
    ASSERT_TRUE(testing::wait_until([&] { return GetForegroundWindow() == window; }));
  }

  // The runtime's timer runs a switch's minimising after its grace.
  std::unique_ptr<rt::Runtime> runtime_ = std::move(rt::Runtime::create().value());
  std::shared_ptr<WindowSystem> system_ = make_win32_window_system(runtime_->executor());
};

TEST_F(WindowSystemTest, GameClientIsListedWithCharacterAndActiveFlag) {
  auto kiwi = start({.title = L"Kiwi - Class - 3.1.2.5 - Release"});
  auto bare = start({.title = L"Tarvo"});
  ASSERT_TRUE(kiwi && bare);

  bring_to_front(*kiwi, kiwi->hwnd());
  auto all = system_->find_tab_instances();
  auto k = entries_of(all, kiwi->pid());
  auto b = entries_of(all, bare->pid());
  ASSERT_EQ(k.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(k[0].title, "Kiwi - Class - 3.1.2.5 - Release");
  EXPECT_EQ(k[0].char_name, "Kiwi");
  EXPECT_TRUE(k[0].active);
  EXPECT_EQ(b[0].title, "Tarvo");
  EXPECT_EQ(b[0].char_name, std::nullopt);
  EXPECT_FALSE(b[0].active);

  // The mark follows the foreground, and a retitle is seen on the next listing.
  bring_to_front(*bare, bare->hwnd());
  ASSERT_TRUE(bare->set_title(L"Bob - Mage - 3.1 - Release"));
  all = system_->find_tab_instances();
  k = entries_of(all, kiwi->pid());
  b = entries_of(all, bare->pid());
  ASSERT_EQ(k.size(), 1u);
  ASSERT_EQ(b.size(), 1u);
  EXPECT_FALSE(k[0].active);
  EXPECT_TRUE(b[0].active);
  EXPECT_EQ(b[0].char_name, "Bob");
}

// Which windows count as game windows: by visibility, title and the process's
// executable file name ("Tarvo.exe" in any letter case; the rule's own table
// is native, this one shows the listing asks it about the real image path).
TEST_F(WindowSystemTest, OnlyVisibleTitledWindowsOfGameExecutablesAreListed) {
  TempDir dir;
  struct Case {
    const char* name;
    const wchar_t* exe;  // relative to `dir`; nullptr: the real client
    ClientOptions options;
    bool listed;
  };
  const Case cases[] = {
      {"game client", nullptr, {.title = L"Kiwi - C - 3.1 - Release"}, true},
      {"empty title", nullptr, {.empty_title = true}, false},
      {"hidden window", nullptr, {.title = L"Hidden - C - 3.1 - Release", .hidden = true}, false},
      {"upper-case executable", L"upper\\TARVO.EXE", {.title = L"Upper - C - 3.1 - Release"}, true},
      {"lower-case executable", L"lower\\tarvo.exe", {.title = L"Lower - C - 3.1 - Release"}, true},
      {"other program", L"other\\notepad.exe", {.title = L"Tarvo"}, false},
      {"name only in a folder", L"Tarvo.exe.old\\launcher.exe", {.title = L"Folder - C - 3.1 - Release"}, false},
      {"name inside another", L"not\\NotTarvo.exe", {.title = L"Not - C - 3.1 - Release"}, false},
      {"game in a temp folder", L"plain\\Tarvo.exe", {.title = L"Plain - C - 3.1 - Release"}, true},
  };

  std::vector<ClientPtr> clients;
  for (const auto& c : cases) {
    ClientOptions options = c.options;
    if (c.exe != nullptr) {
      auto copy = testing::copy_client(dir.path() / c.exe);
      ASSERT_TRUE(copy) << c.name << ": " << copy.error();
      options.exe = *copy;
    }
    clients.push_back(start(options));
    ASSERT_TRUE(clients.back()) << c.name;
  }

  const auto all = system_->find_tab_instances();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    const auto mine = entries_of(all, clients[i]->pid());
    EXPECT_EQ(mine.size(), cases[i].listed ? 1u : 0u);
    if (cases[i].listed && !mine.empty()) {
      EXPECT_EQ(mine[0].title, tarvo::win32::to_utf8(cases[i].options.title));
    }
  }

  // Hiding a listed window removes it from the next listing.
  ASSERT_TRUE(clients[0]->command("hide"));
  EXPECT_TRUE(entries_of(system_->find_tab_instances(), clients[0]->pid()).empty());
}

TEST_F(WindowSystemTest, EveryWindowOfAProcessIsAnEntryWithTheSameId) {
  auto client = start({.title = L"Kiwi - Class - 3.1 - Release"});
  ASSERT_TRUE(client);
  HWND chat = client->open_window(L"Kiwi - Class - 3.1 - Release (chat)");
  ASSERT_NE(chat, nullptr);

  // The user has focused the second window: both entries are marked active.
  bring_to_front(*client, chat, 1);
  const auto mine = entries_of(system_->find_tab_instances(), client->pid());
  ASSERT_EQ(mine.size(), 2u);
  std::vector<std::string> titles{mine[0].title, mine[1].title};
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(titles, (std::vector<std::string>{"Kiwi - Class - 3.1 - Release",
                                              "Kiwi - Class - 3.1 - Release (chat)"}));
  EXPECT_TRUE(mine[0].active);
  EXPECT_TRUE(mine[1].active);
}

TEST_F(WindowSystemTest, TitlesAreReadAsUtf8WithinTheBufferLimit) {
  const std::wstring accented = L"Ñandú \U0001F600 - Clase - 3.1 - Release";
  const std::wstring lone_surrogate = std::wstring(L"Ki") + wchar_t(0xD800) + L"wi - C - 3.1 - Release";
  const std::wstring long_title = L"Long - C - 3.1 - Release " + std::wstring(600, L'x');

  auto a = start({.title = accented});
  auto b = start({.title = lone_surrogate});
  auto c = start({.title = long_title});
  ASSERT_TRUE(a && b && c);

  const auto all = system_->find_tab_instances();
  const auto ea = entries_of(all, a->pid());
  const auto eb = entries_of(all, b->pid());
  const auto ec = entries_of(all, c->pid());
  ASSERT_EQ(ea.size(), 1u);
  ASSERT_EQ(eb.size(), 1u);
  ASSERT_EQ(ec.size(), 1u);
  EXPECT_EQ(ea[0].title, "Ñandú \xF0\x9F\x98\x80 - Clase - 3.1 - Release");
  EXPECT_EQ(ea[0].char_name, "Ñandú \xF0\x9F\x98\x80");
  EXPECT_EQ(eb[0].title, "Ki\xEF\xBF\xBDwi - C - 3.1 - Release");
  EXPECT_EQ(ec[0].title, tarvo::win32::to_utf8(std::wstring_view(long_title).substr(0, 511)));
}

TEST_F(WindowSystemTest, ListingFollowsTheConfiguredTabOrder) {
  Config config;
  config.rozu_order = {"Bob", "Al"};
  const ConfigStore store(config);
  auto cy = start({.title = L"Cy - C - 3.1 - Release"});
  auto al = start({.title = L"Al - C - 3.1 - Release"});
  auto bob = start({.title = L"Bob - C - 3.1 - Release"});
  ASSERT_TRUE(cy && al && bob);

  std::vector<std::string> order;
  for (const auto& t : in_tab_order(system_->find_tab_instances(), store)) {
    if (t.id == cy->pid() || t.id == al->pid() || t.id == bob->pid()) order.push_back(*t.char_name);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"Bob", "Al", "Cy"}));
}

// Nothing above DEBUG was logged, and every switch found its window in front
// (or on its way) after the first SetForegroundWindow.
void expect_switched_at_once(const tarvo::testing::LogCapture& logs) {
  bool switched = false;
  for (const auto& r : logs.records()) {
    const std::string line = tarvo::log::format_text(r, false);
    if (r.level != tarvo::log::Level::Debug) ADD_FAILURE() << line;
    if (line.find("Switch carried out") == std::string::npos) continue;
    switched = true;
    EXPECT_NE(line.find("rung=\"at_once\""), std::string::npos) << line;
  }
  EXPECT_TRUE(switched);
}

TEST_F(WindowSystemTest, FocusBringsTheClientToTheForeground) {
  auto a = start({.title = L"Al - C - 3.1 - Release"});
  auto b = start({.title = L"Bob - C - 3.1 - Release"});
  ASSERT_TRUE(a && b);
  bring_to_front(*a, a->hwnd());

  tarvo::testing::LogCapture logs;
  const std::size_t mark = b->mark();
  system_->focus_process_window(b->pid());
  EXPECT_TRUE(b->wait_for("activated hwnd=", mark)) << "client did not report its activation";
  EXPECT_TRUE(testing::wait_until([&] { return GetForegroundWindow() == b->hwnd(); }));
  expect_switched_at_once(logs);

  // Focus goes to a visible titled window of the process, never to a hidden one.
  ASSERT_TRUE(a->command("hide"));
  HWND second = a->open_window(L"Al - second");
  ASSERT_NE(second, nullptr);
  bring_to_front(*b, b->hwnd());
  system_->focus_process_window(a->pid());
  EXPECT_TRUE(testing::wait_until([&] { return GetForegroundWindow() == second; }));
  expect_switched_at_once(logs);
}

// The client's own report of one of its windows ("ok placement ... iconic=1 ...").
std::string placement(FakeClient& client, int window = 0) {
  std::string reply;
  client.command("@" + std::to_string(window) + " placement", &reply);
  return reply;
}
bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Once the chosen client is in front, the listed clients' windows are
// minimised without activation: never the chosen one's (listed too), nor a
// client's that is not listed, nor a hidden window; one minimised already is
// not counted. A switch with nothing to minimise drops the minimising of an
// earlier switch still waiting for the chosen client's activation.
TEST_F(WindowSystemTest, FocusMinimisesTheListedClientsAfterwards) {
  auto al = start({.title = L"Al - C - 3.1 - Release"});
  auto bob = start({.title = L"Bob - C - 3.1 - Release"});
  auto cy = start({.title = L"Cy - C - 3.1 - Release"});
  auto dee = start({.title = L"Dee - C - 3.1 - Release"});
  auto eve = start({.title = L"Eve - C - 3.1 - Release", .hidden = true});
  ASSERT_TRUE(al && bob && cy && dee && eve);
  ASSERT_NE(bob->open_window(L"Bob - chat"), nullptr);
  ASSERT_TRUE(dee->command("minimize"));
  bring_to_front(*bob, bob->hwnd());

  tarvo::testing::LogCapture logs;
  const std::size_t mark = al->mark();
  system_->focus_process_window(al->pid(), {.minimize_after = {al->pid(), bob->pid(), dee->pid(), eve->pid()}});
  ASSERT_TRUE(al->wait_for("activated hwnd=", mark));
  EXPECT_TRUE(testing::wait_until([&] { return has(placement(*bob, 0), "iconic=1") && has(placement(*bob, 1), "iconic=1"); }));
  EXPECT_TRUE(has(placement(*al), "iconic=0 zoomed=0 foreground=1"));
  EXPECT_TRUE(has(placement(*cy), "iconic=0"));
  EXPECT_TRUE(has(placement(*dee), "iconic=1"));
  EXPECT_FALSE(IsWindowVisible(eve->hwnd()));
  EXPECT_EQ(al->wait_for("deactivated", mark, 0ms), std::nullopt) << "a minimised window took the activation";

  ASSERT_TRUE(testing::wait_until([&] { return logs.find("Minimised the other clients' windows") != nullptr; }));
  const auto line = logs.find("Minimised the other clients' windows");
  EXPECT_EQ(line->level, log::Level::Debug);
  EXPECT_EQ(line->target, kTarget);
  EXPECT_EQ(testing::LogCapture::field(*line, "pid"), std::to_string(al->pid()));
  EXPECT_EQ(testing::LogCapture::field(*line, "count"), "2");

  // Cy, then at once Al again with nothing to minimise: Al stays as it is.
  logs.clear();
  system_->focus_process_window(cy->pid(), {.minimize_after = {al->pid()}});
  system_->focus_process_window(al->pid());
  EXPECT_TRUE(testing::wait_until([&] { return GetForegroundWindow() == al->hwnd(); }));
  EXPECT_FALSE(testing::wait_until([&] { return has(placement(*al), "iconic=1"); }, kActivationGrace * 10))
      << "the first switch's minimising ran after the second switch";
  EXPECT_EQ(logs.find("Minimised the other clients' windows"), nullptr);
}

// A client that takes no messages (loading) holds neither the restore of the
// chosen window nor the minimising of another: the call returns, and the
// minimising is done, before either client answers what was sent to it
// before the call; both are carried out once the clients take their messages
// again.
TEST_F(WindowSystemTest, FocusNeverWaitsForAClientThatIsNotAnswering) {
  auto al = start({.title = L"Al - C - 3.1 - Release"});
  auto bob = start({.title = L"Bob - C - 3.1 - Release"});
  ASSERT_TRUE(al && bob);
  ASSERT_TRUE(al->command("minimize"));
  bring_to_front(*bob, bob->hwnd());
  ASSERT_TRUE(al->command("hang 3000"));
  ASSERT_TRUE(bob->command("hang 3000"));
  const std::size_t al_mark = al->mark();
  const std::size_t bob_mark = bob->mark();
  ASSERT_TRUE(al->send("placement"));
  ASSERT_TRUE(bob->send("placement"));

  tarvo::testing::LogCapture logs;
  system_->focus_process_window(al->pid(), {.restore_minimized = true, .minimize_after = {bob->pid()}});
  EXPECT_EQ(al->wait_for("ok placement", al_mark, 0ms), std::nullopt) << "the restore waited for the client";
  EXPECT_TRUE(testing::wait_until([&] { return logs.find("Minimised the other clients' windows") != nullptr; }));
  EXPECT_EQ(bob->wait_for("ok placement", bob_mark, 0ms), std::nullopt) << "the minimising waited for the client";

  EXPECT_TRUE(al->wait_for("activated hwnd=", al_mark));
  EXPECT_TRUE(testing::wait_until([&] { return has(placement(*al), "iconic=0 zoomed=0 foreground=1"); }));
  EXPECT_TRUE(testing::wait_until([&] { return has(placement(*bob), "iconic=1"); }));
}

// A client's level is read from its token (under Wine every process runs at
// the same level, so none is above this program); a process that is gone
// cannot be read and is not marked.
TEST_F(WindowSystemTest, AClientsLevelIsReadFromItsToken) {
  auto kiwi = start({.title = L"Kiwi - C - 3.1 - Release"});
  ASSERT_TRUE(kiwi);
  const auto own = win32::own_integrity_level();
  ASSERT_TRUE(own) << own.error();
  tarvo::testing::LogCapture logs("debug");
  EXPECT_FALSE(system_->client_elevation(kiwi->pid()).elevated);
  EXPECT_FALSE(system_->client_elevation(0xFFFFFFF0u).elevated);
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].message, "Client integrity level read");
  EXPECT_EQ(testing::LogCapture::field(records[0], "level"), level_name(*own));
  EXPECT_EQ(testing::LogCapture::field(records[1], "level"), "unavailable");
}

TEST_F(WindowSystemTest, FocusWithoutAWindowLogsOneError) {
  auto hidden = start({.title = L"Hidden - C - 3.1 - Release", .hidden = true});
  auto untitled = start({.empty_title = true});
  ASSERT_TRUE(hidden && untitled);

  const struct {
    const char* name;
    WindowId id;
  } cases[] = {
      {"unknown id", 0xFFFFFFF0u},
      {"only a hidden window", hidden->pid()},
      {"only an untitled window", untitled->pid()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tarvo::testing::LogCapture logs;
    system_->focus_process_window(c.id);
    const auto records = logs.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, log::Level::Error);
    EXPECT_EQ(records[0].target, kTarget);
    EXPECT_EQ(records[0].message, "ERR - Failed to set foreground window for process: " + std::to_string(c.id));
  }
}

}  // namespace
}  // namespace tarvo
