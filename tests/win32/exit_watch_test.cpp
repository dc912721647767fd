// The process waiter against real processes: an ended process is reported
// once, a forgotten one never, and the waiter can go while it still waits.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "observers/exit_watch.hpp"
#include "win32/support/clients.hpp"

namespace tarvo {
namespace {

using testing::FakeClient;

struct Reports {
  std::mutex mutex;
  std::map<WindowId, int> count;

  std::function<void()> on_exit(WindowId pid) {
    return [this, pid] {
      std::lock_guard lock(mutex);
      ++count[pid];
    };
  }
  int of(WindowId pid) {
    std::lock_guard lock(mutex);
    return count[pid];
  }
};

std::unique_ptr<FakeClient> start(const wchar_t* title) {
  auto client = FakeClient::start({.title = title});
  EXPECT_TRUE(client) << client.error();
  return client ? std::move(*client) : nullptr;
}

TEST(ProcessWaiter, ReportsAnEndedProcessOnceAndAForgottenOneNever) {
  Reports reports;
  auto waiter = make_win32_process_waiter();
  auto a = start(L"Kiwi - Warden - 3.1.2.5 - Release");
  auto b = start(L"Lime - Warden - 3.1.2.5 - Release");
  auto c = start(L"Pear - Warden - 3.1.2.5 - Release");
  ASSERT_TRUE(a && b && c);
  for (auto* client : {a.get(), b.get(), c.get()}) EXPECT_TRUE(waiter->watch(client->pid(), reports.on_exit(client->pid())));
  EXPECT_TRUE(waiter->watch(a->pid(), reports.on_exit(a->pid())));  // already watched: still one report
  EXPECT_FALSE(waiter->watch(0, reports.on_exit(0)));                 // no such process

  TerminateProcess(a->process(), 9);
  ASSERT_TRUE(testing::wait_until([&] { return reports.of(a->pid()) == 1; }));

  waiter->forget(b->pid());
  TerminateProcess(b->process(), 9);
  TerminateProcess(c->process(), 9);
  ASSERT_TRUE(testing::wait_until([&] { return reports.of(c->pid()) == 1; }));
  WaitForSingleObject(b->process(), 5000);
  Sleep(200);
  EXPECT_EQ(reports.of(a->pid()), 1);
  EXPECT_EQ(reports.of(b->pid()), 0);

  // A process that ended before it was watched is reported at once.
  EXPECT_TRUE(waiter->watch(b->pid(), reports.on_exit(b->pid())));
  ASSERT_TRUE(testing::wait_until([&] { return reports.of(b->pid()) == 1; }));
}

TEST(ProcessWaiter, GoesAwayWhileItWaits) {
  Reports reports;
  auto client = start(L"Kiwi - Warden - 3.1.2.5 - Release");
  ASSERT_TRUE(client);
  {
    auto waiter = make_win32_process_waiter();
    ASSERT_TRUE(waiter->watch(client->pid(), reports.on_exit(client->pid())));
  }
  TerminateProcess(client->process(), 9);
  WaitForSingleObject(client->process(), 5000);
  Sleep(200);
  EXPECT_EQ(reports.of(client->pid()), 0);
}

}  // namespace
}  // namespace tarvo
