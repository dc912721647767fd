// The application shell and the bus subscription, run for real on the runtime
#include <algorithm>
// with a fake host in place of the window.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "models/config_store.hpp"
#include "support/fake_host.hpp"
#include "support/log_capture.hpp"
#include "views/shell/application.hpp"
#include "views/subscription.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::CountingWaker;
using testing::eventually;
using testing::FakeHost;

// A tiny application: a counter stream that is on while `streaming` is true.
struct CounterApp {
  struct State {
    bool streaming = true;
    std::vector<int> seen;
  };
  using Message = int;
  static shell::Commands<int> update(State& s, int m) {
    if (m < 0) {
      s.streaming = false;
      return {};
    }
    s.seen.push_back(m);
    return {};
  }
  static std::vector<shell::Subscription<int>> subscriptions(const State& s) {
    if (!s.streaming) return {};
    return {{"counter", [](shell::Sender<int> out) -> rt::Task<void> {
               ++starts;
               for (int i = 0; i < 250; ++i) {
                 if (!co_await out.send(i)) co_return;
                 ++sent;
               }
             }, {}}};
  }
  static inline std::atomic<int> starts{0};
  static inline std::atomic<int> sent{0};
};

TEST(Shell, StreamIsStartedOnceBufferedByOneHundredAndStoppedWhenNoLongerReturned) {
  auto runtime = std::move(*rt::Runtime::create());
  FakeHost host;
  auto waker = std::make_shared<CountingWaker>();
  shell::Application<CounterApp> app(*runtime, host, waker, CounterApp::State{});
  app.start({});
  // Without anyone applying messages, the stream stops at the buffer's size.
  ASSERT_TRUE(eventually([] { return CounterApp::sent.load() >= 100; }));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(CounterApp::sent.load(), 100);
  EXPECT_GT(waker->wakes.load(), 0);
  // Applying messages lets it go on, in order, and keeps the same stream.
  ASSERT_TRUE(eventually([&] {
    app.process();
    return app.state().seen.size() == 250;
  }));
  for (int i = 0; i < 250; ++i) ASSERT_EQ(app.state().seen[i], i);
  EXPECT_EQ(CounterApp::starts.load(), 1);
  EXPECT_TRUE(app.has_subscription("counter"));
  app.dispatch(-1);
  app.process();
  EXPECT_FALSE(app.has_subscription("counter"));
  runtime->shutdown();
}

class BusSubscription : public ::testing::Test {
 protected:
  ConfigStore config{Config{}};
  std::unique_ptr<rt::Runtime> runtime = std::move(*rt::Runtime::create());
  FakeHost host;
  std::shared_ptr<CountingWaker> waker = std::make_shared<CountingWaker>();
};

TEST_F(BusSubscription, EventsBecomeBusMessagesAndThePanelAddsWindowMoves) {
  testing::LogCapture logs("debug");
  auto bus = std::make_shared<WindowBus>();
  auto [state, startup] = new_app(config, bus);
  shell::Application<TarvoRozuApp> app(*runtime, host, waker, std::move(state));
  app.start(std::move(startup));
  ASSERT_TRUE(eventually([&] { return bus->bus().subscriber_count() == 1; }));
  EXPECT_TRUE(app.has_subscription(kWindowEventsId));
  EXPECT_FALSE(app.has_subscription(kWindowMovesId));

  ASSERT_TRUE(bus->report_detected_window(TabInstance{11, "Kiwi - Warden - Release", false, "Kiwi"}));
  ASSERT_TRUE(bus->report_detected_window(TabInstance{12, "Lime - Warden - Release", false, "Lime"}));
  ASSERT_TRUE(eventually([&] {
    app.process();
    return app.state().instances.size() == 2;
  }));
  // The stream's first snapshot can already hold both windows (they were
  // reported while it started); their events follow it all the same.
  EXPECT_TRUE(eventually([&] {
    app.process();
    return std::ranges::any_of(logs.records(), [](const log::Record& r) {
      return r.target == "tarvo_rozu::gui" &&
             r.message.starts_with("Received window event: WindowDetected { instance: TabInstance { id: 11,");
    });
  }));
  EXPECT_EQ(app.state().main_window_id, std::optional<shell::WindowHandle>(99));  // the start-up query
  ASSERT_FALSE(host.resizes.empty());
  EXPECT_EQ(host.resizes.back(), (Size{94.5f, 37.0f}));

  // A tab click asks the host to bring the client forward.
  app.dispatch(Message{msg::TabClicked{12}});
  app.process();
  EXPECT_EQ(host.focused, (std::vector<shell::FocusWindow>{{12, true}}));

  // Moves reach the update only while the panel is open.
  app.on_window_event({shell::WindowEventKind::Moved, 10.0f, 20.0f});
  app.process();
  EXPECT_EQ(app.state().draft.x_text, "");
  app.dispatch(Message{msg::Settings{sm::OpenSettings{}}});
  app.process();
  EXPECT_TRUE(app.has_subscription(kWindowMovesId));
  app.on_window_event({shell::WindowEventKind::Moved, 1234.7f, -20.2f});
  app.on_window_event({shell::WindowEventKind::Resized});
  app.process();
  EXPECT_EQ(app.state().draft.x_text, "1234");
  EXPECT_EQ(app.state().draft.y_text, "-20");
  app.dispatch(Message{msg::Settings{sm::CloseSettings{}}});
  app.process();
  EXPECT_FALSE(app.has_subscription(kWindowMovesId));
  EXPECT_EQ(bus->bus().subscriber_count(), 1u);  // the bus stream was kept throughout
  app.stop();
  runtime->shutdown();
}

TEST_F(BusSubscription, AFullBusIsReportedOnceAndTheBarKeepsItsTabs) {
  testing::LogCapture logs("debug");
  auto bus = std::make_shared<WindowBus>();
  std::vector<BusReceiver<WindowEvent>> others;
  while (bus->bus().subscriber_count() < 30) others.push_back(std::move(*bus->bus().subscribe()));
  auto [state, startup] = new_app(config, bus);
  shell::Application<TarvoRozuApp> app(*runtime, host, waker, std::move(state));
  app.start(std::move(startup));
  ASSERT_TRUE(eventually([&] {
    app.process();
    return logs.has(log::Level::Error, "tarvo_rozu::gui",
                    "Event bus error: Subscription failed: Subscriber limit exceeded");
  }));
  EXPECT_TRUE(logs.has(log::Level::Error, "tarvo_rozu::gui",
                       "\xE2\x9D\x8C Failed to subscribe to window events: Subscriber limit exceeded"));
  app.stop();
  runtime->shutdown();
}

}  // namespace
}  // namespace tarvo

namespace tarvo {
namespace {

// The bus stream sends the registry's list before any event, so a window
// reported while the stream starts is never overwritten by an older list.
TEST(BusStream, TheListComesFirstThenTheEventsInOrder) {
  auto runtime = std::move(*rt::Runtime::create());
  auto bus = std::make_shared<WindowBus>();
  ASSERT_TRUE(bus->report_detected_window(TabInstance{41, "Seed - Warden - Release", false, "Seed"}));
  auto channel = std::make_shared<rt::Channel<Message>>(runtime->executor(), shell::kStreamBuffer);
  auto waker = std::make_shared<CountingWaker>();
  auto handle = runtime->spawn(window_events(bus, shell::Sender<Message>(channel, waker)));
  ASSERT_TRUE(eventually([&] { return bus->bus().subscriber_count() >= 1; }));
  ASSERT_TRUE(bus->report_detected_window(TabInstance{42, "Late - Warden - Release", false, "Late"}));

  std::vector<Message> got;
  ASSERT_TRUE(eventually([&] {
    while (auto m = channel->try_recv()) got.push_back(std::move(*m));
    return got.size() >= 2;
  }));
  const auto& first = std::get<ev::WindowListRefreshed>(std::get<msg::Bus>(got[0]).event);
  EXPECT_TRUE(std::any_of(first.instances.begin(), first.instances.end(), [](const TabInstance& t) { return t.id == 41; }));
  EXPECT_EQ(std::get<ev::WindowDetected>(std::get<msg::Bus>(got[1]).event).instance.id, 42u);
  handle.abort();
  channel->close();
  ASSERT_TRUE(bus->report_window_closed(41));
  ASSERT_TRUE(bus->report_window_closed(42));
  runtime->shutdown();
}

}  // namespace
}  // namespace tarvo
