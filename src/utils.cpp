/*
 * Turns a poisoned mutex lock into an empty optional and a logged error, so a caller receives a
 * guard only over unpoisoned state.
 */
#include "utils.hpp"

#include "logging.hpp"

namespace tarvo {

std::string to_diag(const PoisonError&) { return "PoisonError { .. }"; }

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
