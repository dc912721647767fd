// Test helpers for running the application shell without a window: a host
// that records the window commands and a waker that counts its wake-ups.
#pragma once

#include <atomic>
#include <optional>
#include <vector>

#include "views/app.hpp"
#include "views/shell/application.hpp"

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
  std::vector<Size> resizes;
  std::vector<std::optional<shell::WindowHandle>> drags;
  int focus_next_calls = 0;
};

}  // namespace tarvo::testing
