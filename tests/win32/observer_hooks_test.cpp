// The whole observation path under Wine with real hooks and real Tarvo.exe
// test clients: hooks on their own thread (which pumps their reports), the bridge,
// the registry, the watchdog with a small threshold and the process-exit watch.
// The hook state is per process, so this file holds one test.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "observers/exit_watch.hpp"
#include "support/env.hpp"
#include "support/log_capture.hpp"
#include "win32/support/clients.hpp"
#include "win32/support/observation.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClient;
using testing::find_tab;
using testing::wait_until;

TEST(ObserverHooks, ClientsAreFollowedLiveAndTheWatchdogReinstalls) {
  const tarvo::testing::EnvOverride env("TARVO_ROZU_HOOK_WATCHDOG_SECS", "1");
  testing::LogCapture logs("info");
  auto o = testing::Observation::start(ObserverSettings{std::chrono::milliseconds(1500), std::chrono::milliseconds(500)});
  ASSERT_TRUE(o);
  auto& bus = o->bus;
  o->runtime->spawn(watch_process_exits(bus, make_win32_process_waiter(), o->runtime->executor()));

  // A client started after the observer is detected.
  auto client = std::move(*FakeClient::start({.title = L"Kiwi - Warden - 3.1.2.5 - Release"}));
  const WindowId id = client->pid();
  ASSERT_TRUE(wait_until([&] { return find_tab(*bus, id).has_value(); }));

  // A retitle and a foreground change arrive (the client notifies them).
  ASSERT_TRUE(client->set_title(L"Lime - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(wait_until([&] {
    auto t = find_tab(*bus, id);
    return t && t->char_name == std::optional<std::string>("Lime");
  }));
  ASSERT_TRUE(client->command("foreground"));
  ASSERT_TRUE(wait_until([&] {
    auto t = find_tab(*bus, id);
    return t && t->active;
  }));

  // After a quiet spell the watchdog reinstalls on the hook thread; events still arrive.
  ASSERT_TRUE(wait_until([&] {
    return logs.has(log::Level::Info, "tarvo_rozu::observer::windows",
                    "Hook watchdog: reinstalaci\xC3\xB3n exitosa (attempt=1)");
  }, 20s));
  ASSERT_TRUE(client->set_title(L"Mint - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(wait_until([&] {
    auto t = find_tab(*bus, id);
    return t && t->char_name == std::optional<std::string>("Mint");
  }));

  // A closed window and a killed client both lose their entry.
  auto second = std::move(*FakeClient::start({.title = L"Nut - Warden - 3.1.2.5 - Release"}));
  ASSERT_TRUE(wait_until([&] { return find_tab(*bus, second->pid()).has_value(); }));
  ASSERT_TRUE(client->command("close"));
  ASSERT_TRUE(wait_until([&] { return !find_tab(*bus, id).has_value(); }));
  const auto killed_at = std::chrono::steady_clock::now();
  TerminateProcess(second->process(), 9);
  ASSERT_TRUE(wait_until([&] { return !find_tab(*bus, second->pid()).has_value(); }));
  const auto gone_after = std::chrono::steady_clock::now() - killed_at;
  std::printf("killed client removed after %lld ms\n",
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(gone_after).count()));

  ASSERT_TRUE(o->stop());
  EXPECT_TRUE(logs.has(log::Level::Info, "tarvo_rozu::observer::bridge", "Observer Event Bridge stopped"));
  client.reset();
  second.reset();
  o.reset();
}

}  // namespace
}  // namespace tarvo
