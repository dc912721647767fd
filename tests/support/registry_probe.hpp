// Test seam over the window registry: holds its lock for writing, so a test can
// show what the non-waiting snapshot does meanwhile.
#pragma once

#include <optional>

#include "events/registry.hpp"

namespace tarvo::testing {

class RegistryProbe {
 public:
  static std::optional<WindowBus::Writing> hold_for_writing(WindowBus& bus) { return bus.windows_.write(); }
};

}  // namespace tarvo::testing
