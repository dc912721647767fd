// A burst of more than 5000 hook reports from one real Tarvo.exe test client
// under Wine while the observer's event task is held up: the hook callback
// on the hook thread keeps taking reports without waiting, what does not fit in
// the event channel is dropped with its DEBUG line, and events flow again once
// the task moves on. The hook state is per process, so this file holds one test.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "support/log_capture.hpp"
#include "win32/support/clients.hpp"
#include "win32/support/observation.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;
using testing::FakeClient;
using testing::find_tab;
using testing::wait_until;

// Holds every observer callback (and so the event task) while closed.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool closed = false;
  void pass() {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 60s, [&] { return !closed; });
  }
  void set(bool value) {
    {
      std::lock_guard lock(mutex);
      closed = value;
    }
    changed.notify_all();
  }
};

constexpr int kBurst = 5200;

TEST(ObserverBurst, ABurstBeyondTheChannelIsDroppedWithoutBlockingTheCallback) {
  testing::LogCapture logs("info,tarvo_rozu::observer::windows=debug");
  auto gate = std::make_shared<Gate>();
  auto o = testing::Observation::start({}, [gate](WindowsObserver& observer) {
    observer.add_event_callback([gate](ObserverEvent) { gate->pass(); });
  });
  ASSERT_TRUE(o);
  auto& bus = o->bus;

  auto client = std::move(*FakeClient::start({.title = L"Kiwi - Warden - 3.1.2.5 - Release"}));
  const WindowId id = client->pid();
  ASSERT_TRUE(wait_until([&] { return find_tab(*bus, id).has_value(); }));

  // The callback reads the title when a report comes, so retitles of one
  // window that come faster than the reports would merge into one change.
  // Two windows of the client, each retitled to its own title in turn, make
  // every report a change of the client's title.
  ASSERT_NE(client->open_window(L"Lime - Warden - 3.1.2.5 - Release"), nullptr);
  std::this_thread::sleep_for(300ms);  // the new window's reports arrive

  // The event task stops at its next event; the client retitles kBurst times,
  // each retitle a hook report to the hook thread.
  gate->set(true);
  std::string lines;
  for (int i = 0; i < kBurst; i += 2) {
    lines += "@0 title Kiwi - Warden - 3.1.2.5 - Release\n@1 title Lime - Warden - 3.1.2.5 - Release\n";
  }
  lines.pop_back();
  const std::size_t from = client->mark();
  std::thread writer([&] { client->send(lines); });
  auto retitled = [&] {
    const auto all = client->lines();
    return std::count_if(all.begin() + static_cast<std::ptrdiff_t>(from), all.end(),
                         [](const std::string& l) { return l.starts_with("ok title"); });
  };
  const auto burst_start = std::chrono::steady_clock::now();
  const bool done = wait_until([&] { return retitled() == kBurst; }, 60s);
  // Reports still queued for the hook thread after the client's last retitle:
  // on a loaded machine it can be thousands of reports behind, so wait until
  // the count of handled reports has stood still for half a second.
  auto handled = [&] {
    return logs.count(log::Level::Info, "tarvo_rozu::observer::windows",
                      "Normal title change for already cached Tarvo window");
  };
  std::size_t seen = handled();
  const auto drain_end = std::chrono::steady_clock::now() + 30s;
  for (int quiet = 0; quiet < 5 && std::chrono::steady_clock::now() < drain_end;) {
    std::this_thread::sleep_for(100ms);
    const std::size_t now = handled();
    quiet = now == seen ? quiet + 1 : 0;
    seen = now;
  }
  const auto burst_time = std::chrono::steady_clock::now() - burst_start - 500ms;
  writer.join();
  const std::size_t dropped =
      logs.count(log::Level::Debug, "tarvo_rozu::observer::windows", "Event channel full, WindowTitleChanged dropped");
  const std::size_t emitted =
      logs.count(log::Level::Info, "tarvo_rozu::observer::windows", "\xF0\x9F\x94\x84 Emitting WindowTitleChanged event");
  gate->set(false);
  std::printf("%zu title changes emitted\n", emitted);
  std::printf("burst of %d retitles: %lld ms, %zu reports handled, %zu dropped\n", kBurst,
              static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(burst_time).count()), seen, dropped);

  // The gate held the event task while the hook thread went on taking reports:
  // the channel filled (5000 waiting, one held by the task) and the rest was dropped.
  ASSERT_TRUE(done) << "the client got through " << retitled() << " retitles";
  EXPECT_GT(emitted, hooks::kEventChannelCapacity + 1);
  EXPECT_GE(emitted - dropped, hooks::kEventChannelCapacity);
  EXPECT_LE(emitted - dropped, hooks::kEventChannelCapacity + 1);

  // With the task moving again, a later retitle arrives.
  ASSERT_TRUE(client->command("@1 close"));
  ASSERT_TRUE(client->set_title(L"Zest - Warden - 3.1.2.5 - Release"));
  ASSERT_TRUE(wait_until([&] {
    auto t = find_tab(*bus, id);
    return t && t->char_name == std::optional<std::string>("Zest");
  }, 30s));

  ASSERT_TRUE(o->stop());
  client.reset();
  o.reset();
}

}  // namespace
}  // namespace tarvo
