// No window title or character name at INFO or above. Each row of the table is
// a path of the program that has a title in reach, run for real with a secret
// title: the secret must show up at DEBUG (so the path really carried it) and
// never in a line that the default filter keeps. A path added later (the
// observer, the bridge, the title poller) is one more row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "events/registry.hpp"
#include "models/config_store.hpp"
#include "observers/hook_rules.hpp"
#include "app/startup.hpp"
#include "support/fake_host.hpp"
#include "support/log_capture.hpp"
#include "views/app.hpp"
#include "views/shell/application.hpp"
#include "views/subscription.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using log::Level;
using testing::eventually;

constexpr std::string_view kName = "Zephyrine";
constexpr std::string_view kTitle = "Zephyrine - Warden - 3.1.2.5 - Release";
constexpr std::string_view kOtherTitle = "Zephyrine (Tarvo) - Release";

// The log file's text lines, at `min` and above, that hold the name (and so
// any title naming the character) or a bare title.
std::vector<std::string> revealing(const testing::LogCapture& logs, Level min) {
  std::vector<std::string> out;
  for (const auto& r : logs.records()) {
    if (r.level < min) continue;
    const std::string line = log::format_text(r, /*color=*/false);
    if (line.find(kName) != std::string::npos || line.find("Tarvo Client") != std::string::npos) out.push_back(line);
  }
  return out;
}

TabInstance secret_tab(WindowId id, std::string_view title = kTitle) {
  return TabInstance{id, std::string(title), false, std::string(kName)};
}

// A tab order naming the character: the order rule reads names too.
Config ordered_by_name() {
  Config c;
  c.rozu_order = {std::string(kName)};
  return c;
}

// Seeding, the registry reports, the bus stream and the update, as the program
// runs them: the start-up list load (WindowListRefreshed), a detection, title
// changes of a known and of an unknown window, focus and close.
void registry_bus_stream_and_update() {
  ConfigStore config(ordered_by_name());
  auto bus = std::make_shared<WindowBus>();
  seed_registry({secret_tab(901, "Tarvo Client")}, [&](TabInstance t) { return bus->report_detected_window(std::move(t)); });

  auto runtime = std::move(*rt::Runtime::create());
  testing::FakeHost host;
  auto waker = std::make_shared<testing::CountingWaker>();
  auto [state, startup] = new_app(config, bus);
  shell::Application<TarvoRozuApp> app(*runtime, host, waker, std::move(state));
  app.start(std::move(startup));
  auto shows = [&](WindowId id, std::string_view title) {
    return eventually([&] {
      app.process();
      const auto& tabs = app.state().instances;
      return std::any_of(tabs.begin(), tabs.end(), [&](const TabInstance& t) { return t.id == id && t.title == title; });
    });
  };
  EXPECT_TRUE(shows(901, "Tarvo Client"));
  EXPECT_TRUE(eventually([&] { return app.has_subscription(kWindowEventsId) && bus->bus().subscriber_count() > 0; }));

  EXPECT_TRUE(bus->report_detected_window(secret_tab(902)));
  EXPECT_TRUE(shows(902, kTitle));
  EXPECT_TRUE(bus->report_title_change(901, "Tarvo Client", std::string(kTitle)));
  EXPECT_TRUE(shows(901, kTitle));
  EXPECT_TRUE(bus->report_title_change(902, std::string(kTitle), std::string(kOtherTitle)));
  EXPECT_TRUE(shows(902, kOtherTitle));
  EXPECT_TRUE(bus->report_title_change(903, "Tarvo Client", std::string(kTitle)));  // unknown: synthesized
  EXPECT_TRUE(shows(903, kTitle));
  EXPECT_TRUE(bus->report_focus_change(901, 902));
  for (WindowId id : {901u, 902u, 903u}) EXPECT_TRUE(bus->report_window_closed(id));
  EXPECT_TRUE(eventually([&] {
    app.process();
    const auto& tabs = app.state().instances;
    return std::none_of(tabs.begin(), tabs.end(), [](const TabInstance& t) { return t.id >= 901 && t.id <= 903; });
  }));
  app.stop();
  runtime->shutdown();
}

// Every bus event kind straight into the update, with tabs already shown.
void update_of_every_event_kind() {
  ConfigStore config(ordered_by_name());
  auto bus = std::make_shared<WindowBus>();
  auto [state, startup] = new_app(config, bus);
  auto deliver = [&](WindowEvent e) { (void)update(state, Message{msg::Bus{std::move(e)}}); };
  deliver(ev::WindowListRefreshed{{secret_tab(1), secret_tab(2, "Tarvo Client")}, 1});
  deliver(ev::WindowDetected{secret_tab(3), 2});
  deliver(ev::WindowDetected{secret_tab(3), 3});  // already shown
  deliver(ev::TitleChanged{2, "Tarvo Client", std::string(kTitle), 4});
  deliver(ev::TitleChanged{77, "Tarvo Client", std::string(kTitle), 5});  // not shown
  deliver(ev::FocusChanged{1, 2, 6});
  deliver(ev::TabOrderChanged{{1, 2}, {2, 1}});
  deliver(ev::ShowWindowRequested{2});
  deliver(ev::WindowShown{2, 7});
  deliver(ev::RefreshRequested{});
  deliver(ev::WindowClosed{1, 8});
  (void)update(state, Message{msg::TabClicked{2}});
}

// The hook callback with raw logging on: a game window created, retitled,
// retitled to the same title, brought to the front and destroyed.
void hook_callback() {
  using namespace hooks;
  struct Os : HookOs {
    std::optional<std::string> title = std::string(kTitle);
    std::optional<std::string> window_title(Hwnd) override { return title; }
    Hwnd root_of(Hwnd h) override { return h; }
    std::uint32_t pid_of(Hwnd) override { return 4242; }
    std::uint32_t thread_of(Hwnd) override { return 4243; }
    bool is_tarvo_process(std::uint32_t) override { return true; }
    bool has_other_window(std::uint32_t, Hwnd, const std::vector<std::uint32_t>&) override { return false; }
    std::vector<OwnedWindow> windows_of(std::uint32_t) override { return {}; }
  } os;
  HookGlobals globals;
  auto channel = rt::make_mpsc<ObserverEvent>(kEventChannelCapacity);
  globals.offer_sender(channel.first);
  globals.raw_logging = true;
  auto report = [&](std::uint32_t event) { handle_hook_report(globals, os, HookReport{event, 7, 0, 0}); };
  report(kEventObjectCreate);
  os.title = std::string(kOtherTitle);
  report(kEventObjectNameChange);
  report(kEventObjectNameChange);
  report(kEventSystemForeground);
  report(kEventObjectDestroy);
  std::size_t events = 0;
  while (channel.second.try_recv()) ++events;
  EXPECT_EQ(events, 4u);  // created, title changed, activated, destroyed
}

struct TitlePath {
  const char* name;
  void (*run)();
};

class NoTitleAtInfo : public ::testing::TestWithParam<TitlePath> {};

TEST_P(NoTitleAtInfo, TitlesAndNamesOnlyAtDebug) {
  testing::LogCapture logs("trace");
  GetParam().run();
  EXPECT_FALSE(revealing(logs, Level::Debug).empty()) << "the path never logged the title at all";
  for (const auto& line : revealing(logs, Level::Info)) ADD_FAILURE() << line;
}

INSTANTIATE_TEST_SUITE_P(Paths, NoTitleAtInfo,
                         ::testing::Values(TitlePath{"RegistryBusStreamAndUpdate", registry_bus_stream_and_update},
                                           TitlePath{"UpdateOfEveryEventKind", update_of_every_event_kind},
                                           TitlePath{"HookCallback", hook_callback}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvo
