// Test helpers for running the application shell without a window: a host
// that records the window commands, a waker that counts its wake-ups, and a
// wait for what the runtime's threads bring about.
#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "views/app.hpp"
#include "views/shell/application.hpp"
#include "support/eventually.hpp"

namespace tarvo::testing {

class CountingWaker : public shell::Waker {
 public:
  void wake() override { ++wakes; }
  std::atomic<int> wakes{0};
};

class FakeHost : public shell::Host {
 public:
  void resize_oldest(float w, float h) override { resizes.push_back({w, h}); }
  void start_drag(std::optional<shell::WindowHandle> w) override { drags.push_back(w); }
  std::optional<shell::WindowHandle> oldest_window() override { return 99; }
  void focus_next() override { ++focus_next_calls; }
  void keep_on_screen(bool open) override { placements.push_back(open); }
  void move_bar(const shell::MoveBar& move) override { bar_moves.push_back(move); }
  void focus_window(const shell::FocusWindow& focus) override { focused.push_back(focus); }
  void exit_program() override { ++exits; }
  void set_start_with_windows(bool on) override { start_with_windows.push_back(on); }
  std::vector<Size> resizes;
  std::vector<bool> placements;
  std::vector<shell::MoveBar> bar_moves;
  std::vector<std::optional<shell::WindowHandle>> drags;
  std::vector<shell::FocusWindow> focused;
  int focus_next_calls = 0;
  int exits = 0;
  std::vector<bool> start_with_windows;
};


}  // namespace tarvo::testing
