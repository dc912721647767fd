// Test seam over the window registry: holds its lock for writing, so a test can
// show what the non-waiting snapshot does meanwhile.
#pragma once

#include <mutex>
#include <shared_mutex>

#include "events/registry.hpp"

namespace tarvo::testing {

class RegistryProbe {
 public:
  static std::unique_lock<std::shared_mutex> hold_for_writing(WindowBus& bus) { return std::unique_lock(bus.mutex_); }
};

}  // namespace tarvo::testing
