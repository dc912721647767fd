// Observation without hooks under Wine (TARVO_ROZU_DISABLE_HOOKS=1): the
// polling fallback alone, with the bridge, the registry and the title poller,
// follows a real Tarvo.exe test client started, retitled and closed. No
// process-exit watch runs here, so a removal can only come from polling.
#include <gtest/gtest.h>

#include <chrono>

#include "lib.hpp"
#include "observers/bridge.hpp"
#include "observers/title_poller.hpp"
#include "observers/win32/hook_platform_win32.hpp"
#include "observers/windows_observer.hpp"
#include "support/config_state.hpp"
#include "support/env.hpp"
#include "support/log_capture.hpp"
#include "system/win32/ui_thread.hpp"
#include "system/window_system.hpp"
#include "win32/support/clients.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClient;

std::optional<TabInstance> find(WindowBus& bus, WindowId id) {
  for (auto& t : bus.window_snapshot()) {
    if (t.id == id) return t;
  }
  return std::nullopt;
}

TEST(ObserverPolling, WithoutHooksPollingAloneFollowsAClient) {
  tarvo::testing::reset_config([] { return Config{}; });
  tarvo::testing::set_env("TARVO_ROZU_DISABLE_HOOKS", "1");
  testing::LogCapture logs("info");
  auto runtime = std::move(*rt::Runtime::create());
  auto bus = std::make_shared<WindowBus>();
  auto windows = make_win32_window_system();
  auto ui = std::move(*win32::UiThread::create());
  rt::Runtime& rt_ref = *runtime;
  auto make_observer = [&rt_ref, windows, ui]() -> std::unique_ptr<WindowObserver> {
    return std::make_unique<WindowsObserver>(rt_ref, windows, make_win32_hook_platform(ui), hooks::hook_globals(),
                                             ObserverSettings{std::chrono::milliseconds(500), std::chrono::milliseconds(500)});
  };
  auto bridge = std::move(*runtime->drive(ObserverBridge::create(*runtime, bus, make_observer)));
  ASSERT_TRUE(runtime->drive(bridge->start()));
  auto poller = std::make_shared<TitlePoller>(windows, bus, std::chrono::milliseconds(300));
  runtime->spawn(TitlePoller::run(poller, *runtime));

  ASSERT_TRUE(logs.has(log::Level::Info, "tarvo_rozu::observer::windows",
                       "Hooks disabled via env var TARVO_ROZU_DISABLE_HOOKS=1"));
  {
    auto lock = hooks::hook_globals().handles_mutex.lock();
    EXPECT_TRUE(hooks::hook_globals().handles.empty()) << "no hook may be installed";
  }
  EXPECT_EQ(hooks::hook_globals().sender.load(), nullptr);

  // Nobody pumps this thread's messages: whatever arrives comes from polling.
  auto client = std::move(*FakeClient::start({.title = L"Kiwi - Warden - 3.1.2.5 - Release"}));
  const WindowId id = client->pid();
  ASSERT_TRUE(testing::wait_until([&] { return find(*bus, id).has_value(); }));
  EXPECT_EQ(find(*bus, id)->char_name, std::optional<std::string>("Kiwi"));

  ASSERT_TRUE(client->set_title(L"Lime - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(testing::wait_until([&] {
    auto t = find(*bus, id);
    return t && t->char_name == std::optional<std::string>("Lime");
  }));

  ASSERT_TRUE(client->command("close"));
  ASSERT_TRUE(testing::wait_until([&] { return !find(*bus, id).has_value(); }));

  ASSERT_TRUE(runtime->drive(bridge->stop()));
  client.reset();
  runtime->shutdown();
  tarvo::testing::unset_env("TARVO_ROZU_DISABLE_HOOKS");
  tarvo::testing::reset_config();
}

}  // namespace
}  // namespace tarvo
