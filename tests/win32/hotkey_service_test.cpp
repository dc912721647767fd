// The hotkey service for real: the hotkey thread registers the bindings with
// the system, key presses come from another process through SendInput
// (tools/win_probe), and the foreground moves between three Tarvo.exe test
// clients.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "models/config_store.hpp"
#include "hotkeys/hotkey_service.hpp"
#include "support/log_capture.hpp"
#include "base/win32/handle.hpp"
#include "os/win32/text.hpp"
#include "win32/support/clients.hpp"

namespace tarvo {
namespace {

using log::Level;
using testing::FakeClient;
using namespace std::chrono_literals;

constexpr std::string_view kTarget = "tarvo_rozu::hotkey";

// Empty when the variable is not set; the tests check for that and skip before they launch
// anything.
std::wstring probe_path() {
  const char* probe = std::getenv("TARVO_PROBE");
  return probe == nullptr ? std::wstring() : testing::windows_path(probe);
}

// Runs win_probe with `args`; `until` (if given) is a line to wait for on its
// output, after which the probe is left running and its handle returned.
struct Probe {
  win32::UniqueHandle process;
  // Keeps this value when the launch fails or when run_probe returns early with the probe still
  // running, so 0 means that the probe ran to its end and succeeded.
  DWORD exit_code = 0xFFFFFFFF;
};

Probe run_probe(const std::wstring& args, const std::string& until = {}) {
  Probe result;
  // TRUE makes both pipe ends inheritable. The child needs the write end; the read end is taken
  // out of inheritance below, so it stays with this process.
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  HANDLE read_end = nullptr;
  HANDLE write_end = nullptr;
  if (!CreatePipe(&read_end, &write_end, &inherit, 0)) return result;
  win32::UniqueHandle out_read(read_end);
  win32::UniqueHandle out_write(write_end);
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);

  std::wstring command = L"\"" + probe_path() + L"\" " + args;
  STARTUPINFOW si{};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION pi{};
  // CreateProcessW may write into the command line, so it gets the string's own mutable buffer and
  // not a constant.
  if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi)) {
    return result;
  }
  CloseHandle(pi.hThread);
  result.process.reset(pi.hProcess);
  // This process must drop its copy of the write end. While it stayed open, ReadFile below would
  // not see the end of the output when the probe exits, and the loop could block for good.
  out_write.reset();
  if (!until.empty()) {
    std::string seen;
    char buffer[64];
    DWORD got = 0;
    // The text is gathered across reads because the awaited line may be split between two 64-byte
    // chunks. The loop also ends when the probe closes its output, so a returned probe has not
    // necessarily printed the line.
    while (seen.find(until) == std::string::npos && ReadFile(read_end, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      seen.append(buffer, got);
    }
    return result;
  }
  // Waits up to 20 seconds. A probe still running after that gives STILL_ACTIVE (259) as its exit
  // code, which the callers see as non-zero.
  WaitForSingleObject(pi.hProcess, 20000);
  GetExitCodeProcess(pi.hProcess, &result.exit_code);
  return result;
}

DWORD foreground_pid() {
  DWORD pid = 0;
  // There may be no foreground window for a moment, for instance while activation moves between
  // windows; the result is then 0, which matches no client.
  if (HWND fg = GetForegroundWindow()) GetWindowThreadProcessId(fg, &pid);
  return pid;
}

const HotKey kNext{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow};
const HotKey kBack{"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow};

// Three clients whose tab order (Cc, Aa, Bb) differs from their start order,
// the hotkey system with a context over a registry that holds them.
class HotkeyServiceTest : public ::testing::Test {
 protected:
  // Runs once for the whole suite, so the tests share the clients, the service and the captured
  // log. Each test therefore sets its own bindings and foreground window, and compares log counts
  // with an earlier count.
  static void SetUpTestSuite() {
    capture = new testing::LogCapture("trace");
    Config tab_order;
    tab_order.rozu_order = {"Cc", "Aa", "Bb"};
    config = new ConfigStore(std::move(tab_order));
    // Started in alphabetical order because by_name turns a letter into an index of this vector.
    for (const wchar_t* name : {L"Aa", L"Bb", L"Cc"}) {
      auto client = FakeClient::start({.title = std::wstring(name) + L" - Warden - 3.1.2.5 - Release"});
      ASSERT_TRUE(client) << client.error();
      clients.push_back(std::move(*client));
    }
    windows = make_win32_window_system();
    bus = std::make_shared<WindowBus>();
    for (const TabInstance& t : windows->find_tab_instances()) {
      // Keeps tabs of clients that other programs may have open on the desktop out of the
      // registry; the tab walk must see just these three.
      if (std::any_of(clients.begin(), clients.end(), [&](const auto& c) { return c->pid() == t.id; })) {
        ASSERT_TRUE(bus->report_detected_window(t));
      }
    }
    ASSERT_EQ(bus->window_snapshot().size(), 3u);

    auto started = HotkeyService::start(windows);
    ASSERT_TRUE(started);
    service = std::move(*started);
    auto built = rt::Runtime::create();
    ASSERT_TRUE(built);
    runtime = std::move(*built);
    auto actions = std::make_shared<ActionQueue>(runtime->executor(), kActionQueueCapacity);
    runtime->spawn(run_hotkey_action_task(actions, service->system()));
    // Comes last because the context carries the executor, the registry and the action queue built
    // above.
    service->set_context(HotkeyContext{runtime->executor(), windows, bus, config, actions});
  }

  static void TearDownTestSuite() {
    // The context is cleared and the runtime shut down before the objects they use are released.
    // The null checks cover a set-up that stopped half way.
    if (service) service->clear_context();
    if (runtime) runtime->shutdown();
    runtime.reset();
    service.reset();
    clients.clear();
    bus.reset();
    windows.reset();
    delete config;
    config = nullptr;
    delete capture;
    capture = nullptr;
  }

  void SetUp() override {
    if (probe_path().empty()) GTEST_SKIP() << "TARVO_PROBE is not set";
  }

  // Sends a reload and waits until the hotkey thread has applied it.
  static void reload(const std::vector<HotKey>& hotkeys) {
    // The log holds the reloads of earlier tests too, so only a count above this one proves that
    // the new bindings are in force.
    const std::size_t before = capture->count(Level::Info, kTarget, "Hotkeys reloaded");
    ASSERT_TRUE(service->reload_bindings(HotkeySet{.hot_keys = hotkeys}));
    ASSERT_TRUE(testing::wait_until([&] { return capture->count(Level::Info, kTarget, "Hotkeys reloaded") > before; }));
  }

  // 'A' gives 0 and 'C' gives 2: the start order, not the tab order.
  static FakeClient& by_name(char first) { return *clients[static_cast<std::size_t>(first - 'A')]; }

  static void bring_to_front(FakeClient& client) {
    ASSERT_TRUE(client.command("foreground"));
    ASSERT_TRUE(testing::wait_until([&] { return foreground_pid() == client.pid(); }));
  }

  static std::size_t actions() { return capture->count(Level::Info, kTarget, "Processing hotkey action"); }

  // Presses the combination and waits for the foreground to reach `expected`.
  static bool press_and_expect(const std::wstring& combo, DWORD expected) {
    // The probe's exit only says that the keys were sent. The switch happens on other threads, so
    // the foreground is polled afterwards.
    const Probe probe = run_probe(L"keys " + combo);
    if (probe.exit_code != 0) return false;
    return testing::wait_until([&] { return foreground_pid() == expected; }, 5s);
  }

  static inline testing::LogCapture* capture = nullptr;
  static inline ConfigStore* config = nullptr;
  static inline std::vector<std::unique_ptr<FakeClient>> clients;
  static inline std::shared_ptr<WindowSystem> windows;
  static inline std::shared_ptr<WindowBus> bus;
  static inline std::unique_ptr<rt::Runtime> runtime;
  static inline std::unique_ptr<HotkeyService> service;
};

TEST_F(HotkeyServiceTest, NextAndBackWalkTheTabOrderAndWrapAround) {
  reload({kNext, kBack});
  bring_to_front(by_name('A'));
  // Tab order Cc, Aa, Bb: from Aa, Next gives Bb, then Cc (wrapping), then Aa.
  EXPECT_TRUE(press_and_expect(L"alt+shift+1", by_name('B').pid()));
  Sleep(200);
  EXPECT_TRUE(press_and_expect(L"alt+shift+1", by_name('C').pid()));
  Sleep(200);
  EXPECT_TRUE(press_and_expect(L"alt+shift+1", by_name('A').pid()));
  Sleep(200);
  // Back from Aa gives Cc, then from Cc wraps to Bb.
  EXPECT_TRUE(press_and_expect(L"alt+shift+2", by_name('C').pid()));
  Sleep(200);
  EXPECT_TRUE(press_and_expect(L"alt+shift+2", by_name('B').pid()));
  EXPECT_TRUE(capture->has(Level::Info, kTarget, "Switching window focus"));
}

TEST_F(HotkeyServiceTest, AHeldKeyActsOnce) {
  reload({kNext, kBack});
  bring_to_front(by_name('C'));
  const std::size_t before = actions();
  EXPECT_TRUE(run_probe(L"keys alt+shift+1 10").exit_code == 0);  // ten auto-repeats
  EXPECT_TRUE(testing::wait_until([&] { return foreground_pid() == by_name('A').pid(); }, 5s));
  // The wait above returns at the first switch. This pause gives a wrongly repeated action time to
  // be logged and to move the foreground on from Aa to Bb.
  Sleep(500);
  EXPECT_EQ(actions() - before, 1u);
  EXPECT_EQ(foreground_pid(), by_name('A').pid());
}

TEST_F(HotkeyServiceTest, ReloadedBindingsReplaceTheOldOnes) {
  reload({kNext});
  // Same action on another key, with the modifiers in lower case, which must work like the
  // upper-case ones in kNext.
  reload({{"3", {"alt", "shift"}, HotkeyAction::NextWindow}});
  bring_to_front(by_name('A'));
  const std::size_t before = actions();
  ASSERT_EQ(run_probe(L"keys alt+shift+1").exit_code, 0u);
  Sleep(500);
  EXPECT_EQ(actions(), before) << "the old binding still acts";
  EXPECT_EQ(foreground_pid(), by_name('A').pid());
  EXPECT_TRUE(press_and_expect(L"alt+shift+3", by_name('B').pid()));
}

TEST_F(HotkeyServiceTest, ACombinationHeldElsewhereIsLoggedAndTheOthersWork) {
  // An empty set makes the service let go of alt+shift+2, which an earlier test may have left
  // bound; otherwise the probe could not take it.
  reload({});
  Probe holder = run_probe(L"hold alt+shift+2 20000", "held");
  ASSERT_TRUE(holder.process);
  const std::size_t failed = capture->count(Level::Error, kTarget, "Failed to register hotkey");
  reload({kNext, kBack});
  // Exactly one more failure: kBack is refused and kNext is not. The count is read without
  // waiting, so the error has to be logged before the reload line that reload waits for.
  EXPECT_EQ(capture->count(Level::Error, kTarget, "Failed to register hotkey"), failed + 1);
  bring_to_front(by_name('B'));
  EXPECT_TRUE(press_and_expect(L"alt+shift+1", by_name('C').pid()));
  // Ending the holder gives the combination back to the system, and the wait makes sure it is gone
  // before another test runs.
  TerminateProcess(holder.process.get(), 0);
  WaitForSingleObject(holder.process.get(), 5000);
}

// The service owns its thread and registrations: ended, it has joined its
// thread and released its keys (another program can take them), and a new
// one can start and take them again.
TEST(HotkeyServiceLife, EndingTheServiceFreesItsKeys) {
  if (probe_path().empty()) GTEST_SKIP() << "TARVO_PROBE is not set";
  testing::LogCapture capture("info");
  auto windows = make_win32_window_system();
  auto first = HotkeyService::start(windows);
  ASSERT_TRUE(first);
  ASSERT_TRUE((*first)->reload_bindings(HotkeySet{.hot_keys = {kNext}}));
  ASSERT_TRUE(testing::wait_until([&] { return capture.has(Level::Info, kTarget, "Hotkeys reloaded"); }));
  EXPECT_NE(run_probe(L"hold alt+shift+1 10").exit_code, 0u) << "the key was free while the service held it";

  // The arrow reaches the owning pointer inside the result, so this destroys the service. The next
  // two checks do not wait: its thread must have finished by the time reset returns.
  first->reset();
  EXPECT_TRUE(capture.has(Level::Info, kTarget, "Hotkey command channel disconnected"));
  EXPECT_EQ(run_probe(L"hold alt+shift+1 10").exit_code, 0u) << "the ended service still holds the key";

  auto second = HotkeyService::start(windows);
  ASSERT_TRUE(second);
  ASSERT_TRUE((*second)->reload_bindings(HotkeySet{.hot_keys = {kNext}}));
  // This capture spans both services, so the second reload line is the new service's.
  ASSERT_TRUE(testing::wait_until([&] { return capture.count(Level::Info, kTarget, "Hotkeys reloaded") == 2; }));
  EXPECT_NE(run_probe(L"hold alt+shift+1 10").exit_code, 0u) << "the new service did not take the key";
}

}  // namespace
}  // namespace tarvo

