// The whole observation path under Wine with real hooks and real Tarvo.exe
// test clients: hooks on this thread (which pumps their reports), the bridge,
// the registry, the watchdog with a small threshold and the process-exit watch.
// The hook state is per process, so this file holds one test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lib.hpp"
#include "observers/bridge.hpp"
#include "observers/exit_watch.hpp"
#include "observers/win32/hook_platform_win32.hpp"
#include "observers/windows_observer.hpp"
#include "support/env.hpp"
#include "support/log_capture.hpp"
#include "system/win32/ui_thread.hpp"
#include "system/window_system.hpp"
#include "win32/support/clients.hpp"
#include "support/config_state.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClient;

// Pumps this thread's messages (hook reports, posted work) until `pred` holds.
bool pump_until(const std::function<bool()>& pred, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    if (pred()) return true;
    MsgWaitForMultipleObjectsEx(0, nullptr, 5, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
  return pred();
}

std::optional<TabInstance> find(WindowBus& bus, WindowId id) {
  for (auto& t : bus.window_snapshot()) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

TEST(ObserverHooks, ClientsAreFollowedLiveAndTheWatchdogReinstalls) {
  tarvo::testing::reset_config([] { return Config{}; });
  tarvo::testing::set_env("TARVO_ROZU_HOOK_WATCHDOG_SECS", "1");
  testing::LogCapture logs("info");
  auto runtime = std::move(*rt::Runtime::create());
  auto bus = std::make_shared<WindowBus>();
  auto windows = make_win32_window_system();
  auto ui = std::move(*win32::UiThread::create());
  rt::Runtime& rt_ref = *runtime;
  auto make_observer = [&rt_ref, windows, ui]() -> std::unique_ptr<WindowObserver> {
    return std::make_unique<WindowsObserver>(rt_ref, windows, make_win32_hook_platform(ui), hooks::hook_globals(),
                                             ObserverSettings{std::chrono::milliseconds(1500), std::chrono::milliseconds(500)});
  };
  auto bridge = std::move(*runtime->drive(ObserverBridge::create(*runtime, bus, make_observer)));
  ASSERT_TRUE(runtime->drive(bridge->start()));
  runtime->spawn(watch_process_exits(bus, make_win32_process_waiter(), runtime->executor()));

  // A client started after the observer is detected.
  auto client = std::move(*FakeClient::start({.title = L"Kiwi - Warden - 3.1.2.5 - Release"}));
  const WindowId id = client->pid();
  ASSERT_TRUE(pump_until([&] { return find(*bus, id).has_value(); }));

  // A retitle and a foreground change arrive (the client notifies them).
  ASSERT_TRUE(client->set_title(L"Lime - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(pump_until([&] {
    auto t = find(*bus, id);
    return t && t->char_name == std::optional<std::string>("Lime");
  }));
  ASSERT_TRUE(client->command("foreground"));
  ASSERT_TRUE(pump_until([&] {
    auto t = find(*bus, id);
    return t && t->active;
  }));

  // After a quiet spell the watchdog reinstalls on this thread; events still arrive.
  ASSERT_TRUE(pump_until([&] {
    return logs.has(log::Level::Info, "tarvo_rozu::observer::windows",
                    "Hook watchdog: reinstalaci\xC3\xB3n exitosa (attempt=1)");
  }, 20s));
  ASSERT_TRUE(client->set_title(L"Mint - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(pump_until([&] {
    auto t = find(*bus, id);
    return t && t->char_name == std::optional<std::string>("Mint");
  }));

  // A closed window and a killed client both lose their entry.
  auto second = std::move(*FakeClient::start({.title = L"Nut - Warden - 3.1.2.5 - Release"}));
  ASSERT_TRUE(pump_until([&] { return find(*bus, second->pid()).has_value(); }));
  ASSERT_TRUE(client->command("close"));
  ASSERT_TRUE(pump_until([&] { return !find(*bus, id).has_value(); }));
  const auto killed_at = std::chrono::steady_clock::now();
  TerminateProcess(second->process(), 9);
  ASSERT_TRUE(pump_until([&] { return !find(*bus, second->pid()).has_value(); }));
  const auto gone_after = std::chrono::steady_clock::now() - killed_at;
  std::printf("killed client removed after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gone_after).count()));

  ASSERT_TRUE(runtime->drive(bridge->stop()));
  EXPECT_TRUE(logs.has(log::Level::Info, "tarvo_rozu::observer::bridge", "Observer Event Bridge stopped"));
  client.reset();
  second.reset();
  runtime->shutdown();
  tarvo::testing::unset_env("TARVO_ROZU_HOOK_WATCHDOG_SECS");
  tarvo::testing::reset_config();
}

}  // namespace
}  // namespace tarvo
