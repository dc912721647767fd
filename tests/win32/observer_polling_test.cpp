// Observation without hooks under Wine (TARVO_ROZU_DISABLE_HOOKS=1): the
// polling fallback alone, with the bridge, the registry and the title poller,
// follows a real Tarvo.exe test client started, retitled and closed. No
// process-exit watch runs here, so a removal can only come from polling.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <variant>

#include "observers/title_poller.hpp"
#include "support/env.hpp"
#include "support/log_capture.hpp"
#include "win32/support/clients.hpp"
#include "win32/support/observation.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClient;
using testing::find_tab;

TEST(ObserverPolling, WithoutHooksPollingAloneFollowsAClient) {
  const tarvo::testing::EnvOverride env("TARVO_ROZU_DISABLE_HOOKS", "1");
  testing::LogCapture logs("info");
  WindowsObserver* observer = nullptr;
  // Whether the observer's own polling has listed a window. The title poller
  // can add the client's tab before that; a client closed before the polling
  // had listed it would leave it nothing to report.
  auto listed = std::make_shared<std::atomic<int>>(0);
  auto o = testing::Observation::start(
      ObserverSettings{std::chrono::milliseconds(500), std::chrono::milliseconds(500)}, [&](WindowsObserver& made) {
        observer = &made;
        made.add_event_callback([listed](ObserverEvent event) {
          if (std::holds_alternative<WindowCreated>(event)) listed->fetch_add(1);
        });
      });
  ASSERT_TRUE(o);
  auto& bus = o->bus;
  auto& runtime = o->runtime;
  auto& windows = o->windows;
  auto poller = std::make_shared<TitlePoller>(windows, bus, o->config, std::chrono::milliseconds(300));
  runtime->spawn(TitlePoller::run(poller, *runtime));

  ASSERT_TRUE(logs.has(log::Level::Info, "tarvo_rozu::observer::windows",
                       "Hooks disabled via env var TARVO_ROZU_DISABLE_HOOKS=1"));
  ASSERT_NE(observer, nullptr);
  EXPECT_EQ(observer->installed_hooks(), 0u) << "no hook may be installed";
  EXPECT_EQ(o->globals->sender.load(), nullptr);

  // No hook is installed: whatever arrives comes from polling.
  auto client = std::move(*FakeClient::start({.title = L"Kiwi - Warden - 3.1.2.5 - Release"}));
  const WindowId id = client->pid();
  ASSERT_TRUE(testing::wait_until([&] { return find_tab(*bus, id).has_value(); }));
  EXPECT_EQ(find_tab(*bus, id)->char_name, std::optional<std::string>("Kiwi"));

  ASSERT_TRUE(client->set_title(L"Lime - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(testing::wait_until([&] {
    auto t = find_tab(*bus, id);
    return t && t->char_name == std::optional<std::string>("Lime");
  }));

  ASSERT_TRUE(testing::wait_until([&] { return listed->load() > 0; })) << "the polling never listed the client";
  ASSERT_TRUE(client->command("close"));
  ASSERT_TRUE(testing::wait_until([&] { return !find_tab(*bus, id).has_value(); }));

  ASSERT_TRUE(o->stop());
  client.reset();
  o.reset();
}

}  // namespace
}  // namespace tarvo
