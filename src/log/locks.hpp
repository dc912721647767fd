// Lock helpers with a failed-lock mark: a lock whose exclusive holder leaves
// during stack unwinding (an exception escaping its work) is marked for good.
// The data behind a marked lock stays usable; each caller decides whether to
// use it anyway (with a log line) or to skip its work (`lock_or_log`).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <utility>

namespace tarvo {

// The condition a marked lock reports to its next taker.
struct PoisonError {};
// Diagnostic form: the type name and an empty field list.
std::string to_diag(const PoisonError&);

namespace detail {
class PoisonMark {
 public:
  bool is_set() const noexcept { return set_.load(std::memory_order_acquire); }
  void set() noexcept { set_.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> set_{false};
};
}  // namespace detail

// Mutual-exclusion lock with a failed-lock mark.
class Mutex {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_), poisoned_(other.poisoned_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() { release(); }

    // Whether the lock carried the mark when this guard took it.
    bool poisoned() const noexcept { return poisoned_; }
    void release() noexcept {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->mark_.set();
      owner_->mutex_.unlock();
      owner_ = nullptr;
    }

   private:
    friend class Mutex;
    explicit Guard(Mutex& owner) : owner_(&owner), exceptions_(std::uncaught_exceptions()) {
      owner_->mutex_.lock();
      poisoned_ = owner_->mark_.is_set();
    }
    Mutex* owner_;
    int exceptions_;
    bool poisoned_ = false;
  };

  Guard lock() { return Guard(*this); }
  bool is_poisoned() const noexcept { return mark_.is_set(); }

 private:
  std::mutex mutex_;
  detail::PoisonMark mark_;
};

// Read/write lock with a failed-lock mark; only a writer that unwinds sets it.
class SharedMutex {
 public:
  class ReadGuard {
   public:
    ReadGuard(ReadGuard&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)), poisoned_(other.poisoned_) {}
    ReadGuard& operator=(ReadGuard&&) = delete;
    ReadGuard(const ReadGuard&) = delete;
    ~ReadGuard() {
      if (owner_ != nullptr) owner_->mutex_.unlock_shared();
    }
    bool poisoned() const noexcept { return poisoned_; }

   private:
    friend class SharedMutex;
    explicit ReadGuard(SharedMutex& owner) : owner_(&owner) {
      owner_->mutex_.lock_shared();
      poisoned_ = owner_->mark_.is_set();
    }
    // Already holding `owner` for reading.
    ReadGuard(SharedMutex& owner, std::adopt_lock_t) noexcept : owner_(&owner), poisoned_(owner.mark_.is_set()) {}
    SharedMutex* owner_;
    bool poisoned_ = false;
  };

  class WriteGuard {
   public:
    WriteGuard(WriteGuard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), exceptions_(other.exceptions_), poisoned_(other.poisoned_) {}
    WriteGuard& operator=(WriteGuard&&) = delete;
    WriteGuard(const WriteGuard&) = delete;
    ~WriteGuard() {
      if (owner_ == nullptr) return;
      if (std::uncaught_exceptions() > exceptions_) owner_->mark_.set();
      owner_->mutex_.unlock();
    }
    bool poisoned() const noexcept { return poisoned_; }

   private:
    friend class SharedMutex;
    explicit WriteGuard(SharedMutex& owner) : owner_(&owner), exceptions_(std::uncaught_exceptions()) {
      owner_->mutex_.lock();
      poisoned_ = owner_->mark_.is_set();
    }
    SharedMutex* owner_;
    int exceptions_;
    bool poisoned_ = false;
  };

  ReadGuard read() { return ReadGuard(*this); }
  // Nothing while a writer holds the lock: never waits.
  std::optional<ReadGuard> try_read() {
    if (!mutex_.try_lock_shared()) return std::nullopt;
    return ReadGuard(*this, std::adopt_lock);
  }
  WriteGuard write() { return WriteGuard(*this); }
  bool is_poisoned() const noexcept { return mark_.is_set(); }

 private:
  std::shared_mutex mutex_;
  detail::PoisonMark mark_;
};

// Takes the lock; when it carries the failed-lock mark, logs one ERROR line,
// releases it at once and gives nothing, so the caller skips its work.
std::optional<Mutex::Guard> lock_or_log(Mutex& mutex);

// ---------------------------------------------------------------- Guarded
// A value that is reached only through a locked view: the lock and the data it
// guards are one member, so no code can touch the data without the lock.
// The views carry the failed-lock mark of the guard they hold (`poisoned`).

template <class T>
class Guarded {
 public:
  class Locked {
   public:
    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }
    bool poisoned() const noexcept { return guard_.poisoned(); }

   private:
    friend class Guarded;
    Locked(Mutex::Guard guard, T& value) : guard_(std::move(guard)), value_(&value) {}
    Mutex::Guard guard_;
    T* value_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  Locked lock() { return Locked(mutex_.lock(), value_); }
  // As lock_or_log: nothing (and one ERROR line) when the lock is marked.
  std::optional<Locked> lock_or_log() {
    auto guard = tarvo::lock_or_log(mutex_);
    if (!guard) return std::nullopt;
    return Locked(std::move(*guard), value_);
  }
  bool is_poisoned() const noexcept { return mutex_.is_poisoned(); }

 private:
  Mutex mutex_;
  T value_;
};

// The same over a read/write lock: readers share a const view, a writer has
// the value alone.
template <class T>
class SharedGuarded {
 public:
  class Reading {
   public:
    const T& operator*() const noexcept { return *value_; }
    const T* operator->() const noexcept { return value_; }
    bool poisoned() const noexcept { return guard_.poisoned(); }

   private:
    friend class SharedGuarded;
    Reading(SharedMutex::ReadGuard guard, const T& value) : guard_(std::move(guard)), value_(&value) {}
    SharedMutex::ReadGuard guard_;
    const T* value_;
  };
  class Writing {
   public:
    T& operator*() const noexcept { return *value_; }
    T* operator->() const noexcept { return value_; }
    bool poisoned() const noexcept { return guard_.poisoned(); }

   private:
    friend class SharedGuarded;
    Writing(SharedMutex::WriteGuard guard, T& value) : guard_(std::move(guard)), value_(&value) {}
    SharedMutex::WriteGuard guard_;
    T* value_;
  };

  template <class... Args>
  explicit SharedGuarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  SharedGuarded(const SharedGuarded&) = delete;
  SharedGuarded& operator=(const SharedGuarded&) = delete;

  Reading read() const { return Reading(mutex_.read(), value_); }
  // Nothing while a writer holds the lock: never waits.
  std::optional<Reading> try_read() const {
    auto guard = mutex_.try_read();
    if (!guard) return std::nullopt;
    return Reading(std::move(*guard), value_);
  }
  Writing write() { return Writing(mutex_.write(), value_); }
  bool is_poisoned() const noexcept { return mutex_.is_poisoned(); }

 private:
  mutable SharedMutex mutex_;
  T value_;
};

// Writes out the queued log lines (taking at most `log_bound`), then ends the
// process with `status` at once: no destructors run, other threads may still
// be working. The one way the program ends early (a fatal start-up error, the
// Exit hotkey).
[[noreturn]] void exit_process(int status, std::chrono::milliseconds log_bound);

// While it lives, exit_process runs `step` first, on whichever thread ends
// the process: what the system would keep after the process (the
// notification-area icon) goes with it, though no destructor runs. The step
// must return at once and may run while its owner is going away on another
// thread (the registration's end waits for a running step).
class BeforeExit {
 public:
  explicit BeforeExit(std::function<void()> step);
  ~BeforeExit();
  BeforeExit(const BeforeExit&) = delete;
  BeforeExit& operator=(const BeforeExit&) = delete;

 private:
  std::uint64_t id_ = 0;
};


}  // namespace tarvo
