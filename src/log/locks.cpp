#include "log/locks.hpp"

#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#endif

#include "log/logging.hpp"

namespace tarvo {

std::string to_diag(const PoisonError&) { return "PoisonError { .. }"; }

void exit_process(int status, std::chrono::milliseconds log_bound) {
  log::flush_installed_writer(log_bound);
#ifdef _WIN32
  ExitProcess(static_cast<UINT>(status));
#else
  std::_Exit(status);
#endif
}

std::optional<Mutex::Guard> lock_or_log(Mutex& mutex) {
  Mutex::Guard guard = mutex.lock();
  if (guard.poisoned()) {
    TZ_ERROR("tarvo_rozu::utils", "Mutex lock poisoned: {}", to_diag(PoisonError{}));
    guard.release();
    return std::nullopt;
  }
  return std::optional<Mutex::Guard>(std::move(guard));
}

}  // namespace tarvo
