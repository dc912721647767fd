// The test client itself: real top-level windows that EnumWindows reports with
// the titles and the executable paths the tests rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include "os/win32/text.hpp"
#include "win32/support/clients.hpp"

namespace tarvo::testing {
namespace {

// Enumerates the desktop afresh on each call, so a result reflects the moment of asking. A hidden
// window gives nullopt even though its handle is still valid.
std::optional<WindowInfo> find_window(HWND hwnd) {
  for (auto& w : visible_windows()) {
    if (w.hwnd == hwnd) return w;
  }
  return std::nullopt;
}

TEST(FakeClient, TwoClientsAreFoundWithTitlesAndPaths) {
  // Declared before the clients so that it is destroyed after them: Windows will not delete the
  // executable of a running process.
  TempDir dir;
  auto copy = copy_client(dir.path() / "Tarvo.exe");
  ASSERT_TRUE(copy) << copy.error();

  // Titles with characters a command line would mangle: leading blanks, quotes,
  // non-ASCII letters and a character outside the Basic Multilingual Plane.
  const std::wstring first_title = L"  Kiwi \"Ñandú\" - Clase - 3.1.2.5 - Release \U0001F600";
  const std::wstring second_title = L"Tarvo";
  auto first = FakeClient::start({.title = first_title});
  ASSERT_TRUE(first) << first.error();
  auto second = FakeClient::start({.title = second_title, .exe = *copy});
  ASSERT_TRUE(second) << second.error();

  // Distinct ids are needed first; with equal ones the checks below could not show that each
  // window leads to its own process.
  ASSERT_NE((*first)->pid(), (*second)->pid());
  const auto a = find_window((*first)->hwnd());
  const auto b = find_window((*second)->hwnd());
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->pid, (*first)->pid());
  EXPECT_EQ(a->title, first_title);
  EXPECT_EQ(b->pid, (*second)->pid());
  EXPECT_EQ(b->title, second_title);

  EXPECT_EQ(process_image_path((*first)->pid()), fake_client_path());
  EXPECT_EQ(process_image_path((*second)->pid()), *copy);
  EXPECT_TRUE(win32::to_utf8(process_image_path((*second)->pid())).ends_with("\\Tarvo.exe"));
}

TEST(FakeClient, CommandsChangeWhatTheDesktopShows) {
  auto client = FakeClient::start({.title = L"first"});
  ASSERT_TRUE(client) << client.error();
  FakeClient& c = **client;

  ASSERT_TRUE(c.set_title(L"renamed"));
  EXPECT_EQ(find_window(c.hwnd())->title, L"renamed");

  ASSERT_TRUE(c.command("hide"));
  EXPECT_FALSE(find_window(c.hwnd()));
  ASSERT_TRUE(c.command("show"));
  EXPECT_TRUE(find_window(c.hwnd()));

  HWND extra = c.open_window(L"extra");
  ASSERT_NE(extra, nullptr);
  const auto w = find_window(extra);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->pid, c.pid());
  EXPECT_EQ(w->title, L"extra");

  // The @1 prefix directs the command to the extra window: that one closes and the client's first
  // window stays.
  ASSERT_TRUE(c.command("@1 close"));
  EXPECT_FALSE(IsWindow(extra));
  EXPECT_TRUE(IsWindow(c.hwnd()));
}

TEST(FakeClient, ForegroundIsReportedAsActivation) {
  auto a = FakeClient::start({.title = L"a"});
  auto b = FakeClient::start({.title = L"b"});
  ASSERT_TRUE(a && b);

  // Taken before the command, so the wait cannot be met by an activation reported earlier.
  std::size_t mark = (*a)->mark();
  ASSERT_TRUE((*a)->command("foreground"));
  EXPECT_TRUE((*a)->wait_for("activated hwnd=", mark));
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == (*a)->hwnd(); }));

  mark = (*b)->mark();
  // The first client is marked before the second one's command, because the second coming forward
  // is what deactivates it; a later mark could miss that report.
  const std::size_t a_mark = (*a)->mark();
  ASSERT_TRUE((*b)->command("foreground"));
  EXPECT_TRUE((*b)->wait_for("activated hwnd=", mark));
  EXPECT_TRUE((*a)->wait_for("deactivated hwnd=", a_mark));
  EXPECT_TRUE(wait_until([&] { return GetForegroundWindow() == (*b)->hwnd(); }));
}

TEST(FakeClient, EmptyAndHiddenStarts) {
  auto empty = FakeClient::start({.empty_title = true});
  auto hidden = FakeClient::start({.title = L"hidden", .hidden = true});
  ASSERT_TRUE(empty && hidden);

  const auto e = find_window((*empty)->hwnd());
  ASSERT_TRUE(e);
  EXPECT_TRUE(e->title.empty());
  EXPECT_FALSE(find_window((*hidden)->hwnd()));
  // Absent from the enumeration yet still a window: hidden, not failed to open.
  EXPECT_TRUE(IsWindow((*hidden)->hwnd()));
}

TEST(FakeClient, EndsWithItsObject) {
  HANDLE process = nullptr;
  {
    auto client = FakeClient::start({.title = L"short-lived"});
    ASSERT_TRUE(client) << client.error();
    // The client's own handle may be gone once the object is, so the test waits on a duplicate.
    // SYNCHRONIZE is all a wait needs.
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), (*client)->process(), GetCurrentProcess(), &process, SYNCHRONIZE,
                                FALSE, 0));
  }
  // The timeout of 0 does not wait: the process must have ended by the time the destructor
  // returned, or this yields WAIT_TIMEOUT.
  EXPECT_EQ(WaitForSingleObject(process, 0), WAIT_OBJECT_0);
  CloseHandle(process);
}

}  // namespace
}  // namespace tarvo::testing
