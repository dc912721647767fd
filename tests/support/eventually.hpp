// Test helper: waits on a condition with a time limit rather than for a fixed time.
#pragma once

#include <chrono>
#include <thread>

namespace tarvo::testing {

// Polls `pred` every 2 ms until it holds or `limit` passes.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace tarvo::testing
