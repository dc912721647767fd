#include "log/locks.hpp"

#include <cstdlib>
#include <map>
#include <mutex>

#ifdef _WIN32
#include <windows.h>
#endif

#include "log/logging.hpp"

namespace tarvo {

std::string to_diag(const PoisonError&) { return "PoisonError { .. }"; }

namespace {

// The steps exit_process runs first, by registration. The lock is held while
// they run, so a registration that ends waits for its running step.
struct ExitSteps {
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<std::uint64_t, std::function<void()>> steps;
};

ExitSteps& exit_steps() {
  static auto* steps = new ExitSteps();  // lives until the process ends
  return *steps;
}

}  // namespace

BeforeExit::BeforeExit(std::function<void()> step) {
  ExitSteps& all = exit_steps();
  const std::lock_guard<std::mutex> lock(all.mutex);
  id_ = all.next_id++;
  all.steps.emplace(id_, std::move(step));
}

BeforeExit::~BeforeExit() {
  ExitSteps& all = exit_steps();
  const std::lock_guard<std::mutex> lock(all.mutex);
  all.steps.erase(id_);
}

void exit_process(int status, std::chrono::milliseconds log_bound) {
  {
    ExitSteps& all = exit_steps();
    const std::lock_guard<std::mutex> lock(all.mutex);
    for (auto& [id, step] : all.steps) step();
    all.steps.clear();
  }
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
