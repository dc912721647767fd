#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "system/window_choice.hpp"

namespace tarvo {
namespace {

struct FakeProbe : WindowProbe {
  struct Window {
    std::uint32_t pid;
    bool visible;
    int title;
  };
  std::map<std::uintptr_t, Window> windows;
  std::vector<std::uintptr_t> titles_read;

  std::vector<std::uintptr_t> pids_read;
  std::uint32_t pid_of(std::uintptr_t h) override {
    pids_read.push_back(h);
    return windows.at(h).pid;
  }
  bool is_visible(std::uintptr_t h) override { return windows.at(h).visible; }
  int title_length(std::uintptr_t h) override {
    titles_read.push_back(h);
    return windows.at(h).title;
  }
};

TEST(FocusWindowChoice, TheLastVisibleTitledWindowOfTheProcessWinsAndOnlyItsTitlesAreRead) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::uintptr_t, FakeProbe::Window>> desktop;  // in enumeration order
    std::uintptr_t chosen;
  } cases[] = {
      {"one game window among others", {{1, {9, true, 5}}, {2, {7, true, 20}}, {3, {8, true, 4}}}, 2},
      {"several windows of the client: the last one", {{1, {7, true, 20}}, {2, {9, true, 3}}, {3, {7, true, 7}}}, 3},
      {"hidden and untitled ones are passed over", {{1, {7, true, 20}}, {2, {7, false, 9}}, {3, {7, true, 0}}}, 1},
      {"a title of 512 units or more does not count", {{1, {7, true, 512}}}, 0},
      {"no window of the process", {{1, {9, true, 5}}}, 0},
  };
  for (const auto& c : cases) {
    FakeProbe probe;
    std::vector<std::uintptr_t> order;
    for (const auto& [h, w] : c.desktop) {
      probe.windows[h] = w;
      order.push_back(h);
    }
    EXPECT_EQ(choose_focus_window(order, 7, probe), c.chosen) << c.what;
    for (const auto h : probe.titles_read) {
      EXPECT_EQ(probe.windows[h].pid, 7u) << c.what << ": read the title of window " << h;
      EXPECT_TRUE(probe.windows[h].visible) << c.what;
      EXPECT_GE(h, c.chosen) << c.what << ": asked window " << h << ", listed before the chosen one";
    }
  }
}

// Processes are asked once per window; the choice stays the one above.
TEST(FocusWindowChoice, RememberedOwnersAskEachWindowOnceAndForgetWindowsThatWent) {
  FakeProbe probe;
  probe.windows = {{1, {9, true, 5}}, {2, {7, true, 20}}, {3, {8, true, 4}}};
  WindowOwners owners;
  EXPECT_EQ(owners.choose(std::vector<std::uintptr_t>{1, 2, 3}, 7, probe), 2u);
  EXPECT_EQ(probe.pids_read, (std::vector<std::uintptr_t>{1, 2, 3}));

  // A new window of the client in front of the others; window 3 went.
  probe.pids_read.clear();
  probe.windows[4] = {7, true, 9};
  EXPECT_EQ(owners.choose(std::vector<std::uintptr_t>{1, 2, 4}, 7, probe), 4u);
  EXPECT_EQ(owners.choose(std::vector<std::uintptr_t>{1, 2, 4}, 8, probe), 0u);
  EXPECT_EQ(probe.pids_read, (std::vector<std::uintptr_t>{4}));

  // Handle 3 comes back for another process: it was forgotten, so it is asked.
  probe.pids_read.clear();
  probe.windows[3] = {7, true, 6};
  EXPECT_EQ(owners.choose(std::vector<std::uintptr_t>{1, 2, 4, 3}, 7, probe), 3u);
  EXPECT_EQ(probe.pids_read, (std::vector<std::uintptr_t>{3}));
}

// The window in front and the focus share one memory: a window the focus has
// asked about is not asked again, nor one asked as the window in front; a
// window that no longer exists (process 0) is not remembered.
TEST(FocusWindowChoice, OwnerOfSharesTheMemoryOfTheChoice) {
  FakeProbe probe;
  probe.windows = {{1, {9, true, 5}}, {2, {7, true, 20}}, {5, {0, false, 0}}};
  WindowOwners owners;
  EXPECT_EQ(owners.choose(std::vector<std::uintptr_t>{1, 2}, 7, probe), 2u);
  probe.pids_read.clear();
  EXPECT_EQ(owners.owner_of(2, probe), 7u);
  EXPECT_TRUE(probe.pids_read.empty());
  probe.windows[3] = {8, true, 4};
  EXPECT_EQ(owners.owner_of(3, probe), 8u);
  EXPECT_EQ(owners.owner_of(3, probe), 8u);
  EXPECT_EQ(owners.owner_of(5, probe), 0u);
  EXPECT_EQ(owners.owner_of(5, probe), 0u);
  EXPECT_EQ(probe.pids_read, (std::vector<std::uintptr_t>{3, 5, 5}));
  probe.pids_read.clear();
  EXPECT_EQ(owners.choose(std::vector<std::uintptr_t>{1, 2, 3}, 8, probe), 3u);
  EXPECT_TRUE(probe.pids_read.empty()) << "the window asked as the one in front was asked again";
}

// The windows minimised after a switch: every window of the listed processes
// that the focus could pick, in the system's order; only their titles are read.
TEST(FocusWindowChoice, GameWindowsOfTheListedProcessesOnly) {
  FakeProbe probe;
  probe.windows = {{1, {7, true, 5}}, {2, {9, true, 20}}, {3, {8, true, 4}},  {4, {7, false, 6}},
                   {5, {8, true, 0}}, {6, {7, true, 512}}, {7, {8, true, 11}}};
  const std::vector<std::uintptr_t> desktop{1, 2, 3, 4, 5, 6, 7};
  const struct {
    const char* what;
    std::vector<std::uint32_t> pids;
    std::vector<std::uintptr_t> found;
  } cases[] = {
      {"two processes, hidden and untitled windows passed over", {7, 8}, {1, 3, 7}},
      {"one process", {8}, {3, 7}},
      {"a process without windows", {4}, {}},
      {"none", {}, {}},
  };
  for (const auto& c : cases) {
    probe.titles_read.clear();
    EXPECT_EQ(game_windows_of(desktop, c.pids, probe), c.found) << c.what;
    for (const auto h : probe.titles_read) {
      EXPECT_NE(std::find(c.pids.begin(), c.pids.end(), probe.windows[h].pid), c.pids.end())
          << c.what << ": read the title of window " << h;
    }
  }

  // From memory: the choice asked every window once; a window it did not see
  // (8, opened since) is asked.
  WindowOwners owners;
  EXPECT_EQ(owners.choose(desktop, 9, probe), 2u);
  probe.pids_read.clear();
  probe.windows[8] = {8, true, 3};
  EXPECT_EQ(owners.windows_of(std::vector<std::uintptr_t>{1, 2, 3, 4, 5, 6, 7, 8}, std::vector<std::uint32_t>{7, 8}, probe),
            (std::vector<std::uintptr_t>{1, 3, 7, 8}));
  EXPECT_EQ(probe.pids_read, (std::vector<std::uintptr_t>{8}));
}

}  // namespace
}  // namespace tarvo
