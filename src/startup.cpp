#include "startup.hpp"

#include <cstdlib>

#include "logging.hpp"
#include "runtime/runtime.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvo {

std::expected<void, std::string> run_startup() {
  // 1. The asynchronous runtime: two named workers with timers and I/O.
  auto runtime = rt::Runtime::create();
  if (!runtime) return std::unexpected(runtime.error());

  // Shutdown: ending the runtime stops every task still on it.
  (*runtime)->shutdown();
  return {};
}

int run_program() {
  log::LogGuard guard = log::init_logging();
  TZ_INFO("tarvo_rozu::startup", "Starting Tarvo Zozu");
  auto result = run_startup();
  if (!result) {
    TZ_ERROR("tarvo_rozu::startup", "Application failed", log::kv("error", result.error()));
    // The queued lines (and so the reason) still reach the file before the end.
    guard.end();
#ifdef _WIN32
    ExitProcess(1);
#else
    std::_Exit(1);
#endif
  }
  guard.end();
  return 0;
}

}  // namespace tarvo
