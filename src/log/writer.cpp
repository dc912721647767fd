// The non-blocking file writer: producers queue records, one thread formats
// them and appends them to the day's file; and the guard that ends it.
#include "log/logging.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "log/log_file.hpp"

namespace tarvo::log {

namespace {

// Lines that come together (the few lines of one action, a burst of reports)
// are written together: once woken by the first line, the thread waits this
// long for the rest, so it wakes once for them and writes after the moment
// that logged them rather than in the middle of it.
constexpr auto kBurstLinger = std::chrono::milliseconds(20);

}  // namespace

// The queue and the file live in a state that the thread keeps alive, so a
// writer thread that had to be abandoned at the end never outlives what it uses.
struct FileWriter::State {
  std::filesystem::path dir;
  std::string prefix;
  bool json = false;
  bool color = false;
  std::size_t capacity = 0;

  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::deque<Record> queue;
  bool paused = false;
  bool idle = false;
  bool stopping = false;
  bool finished = false;
  std::uint64_t dropped = 0;
  // Lines formatted so far: the end waits for a writer that still gets on.
  std::atomic<std::uint64_t> progress{0};

  std::int64_t day = std::numeric_limits<std::int64_t>::min();
  AppendFile file;

  void switch_file(std::int64_t new_day, std::chrono::system_clock::time_point time) {
    file.close();
    day = new_day;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    file.open(dir / (prefix + "." + utc_date(time)));
  }

  void run() {
    std::deque<Record> batch;
    std::string buffer;  // the batch's lines for the current day: one write
    while (true) {
      {
        std::unique_lock lock(mutex);
        idle = queue.empty();
        wake.wait(lock, [this] { return (!queue.empty() && !paused) || stopping; });
        idle = false;
        wake.wait_for(lock, kBurstLinger, [this] { return stopping; });
        if (queue.empty() && stopping) break;
        batch.swap(queue);
      }
      for (const auto& r : batch) {
        const auto d = std::chrono::floor<std::chrono::days>(r.time).time_since_epoch().count();
        if (!file.is_open() || d != day) {
          file.write(buffer);
          buffer.clear();
          switch_file(d, r.time);
        }
        buffer += json ? format_json(r) : format_text(r, color);
        buffer.push_back('\n');
        progress.fetch_add(1, std::memory_order_relaxed);
      }
      batch.clear();
      file.write(buffer);
      buffer.clear();
    }
    file.close();
    std::lock_guard lock(mutex);
    finished = true;
    done.notify_all();
  }
};

FileWriter::FileWriter(std::filesystem::path dir, std::string prefix, bool json, bool color, std::size_t capacity,
                       bool start_paused)
    : state_(std::make_shared<State>()) {
  state_->dir = std::move(dir);
  state_->prefix = std::move(prefix);
  state_->json = json;
  state_->color = color;
  state_->capacity = capacity;
  state_->paused = start_paused;
  thread_ = std::thread([s = state_] { s->run(); });
}

FileWriter::~FileWriter() { end(); }

void FileWriter::write(Record&& record) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (s.stopping || s.queue.size() >= s.capacity) {
    ++s.dropped;
    return;
  }
  s.queue.push_back(std::move(record));
  if (s.idle && !s.paused && !waking_deferred()) {
    s.idle = false;
    lock.unlock();
    s.wake.notify_one();
  }
}

void FileWriter::wake() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  if (!s.idle || s.paused || s.queue.empty()) return;
  s.idle = false;
  lock.unlock();
  s.wake.notify_one();
}

bool FileWriter::waiting() const {
  std::lock_guard lock(state_->mutex);
  return state_->idle;
}

void FileWriter::resume() {
  {
    std::lock_guard lock(state_->mutex);
    state_->paused = false;
  }
  state_->wake.notify_one();
}

std::uint64_t FileWriter::dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

bool FileWriter::end(std::chrono::milliseconds handover, std::chrono::milliseconds stall) {
  if (!thread_.joinable()) return true;
  State& s = *state_;
  std::unique_lock lock(s.mutex, std::defer_lock);
  const auto deadline = std::chrono::steady_clock::now() + handover;
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fputs("log writer: could not hand over the stop request in time\n", stdout);
      thread_.detach();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.stopping = true;
  s.paused = false;
  lock.unlock();
  s.wake.notify_one();
  lock.lock();
  // A writer with much to write may take longer than `stall` in all (a busy
  // machine, a long queue): it is waited for as long as it formats lines.
  // One that formats none for `stall` (a file system that hangs) is left.
  std::uint64_t seen = s.progress.load(std::memory_order_relaxed);
  bool finished = false;
  while (!(finished = s.done.wait_for(lock, stall, [&s] { return s.finished; }))) {
    const std::uint64_t now = s.progress.load(std::memory_order_relaxed);
    if (now == seen) break;
    seen = now;
  }
  lock.unlock();
  if (finished) {
    thread_.join();
  } else {
    thread_.detach();
  }
  return true;
}

LogGuard::LogGuard(std::shared_ptr<FileWriter> writer) : writer_(std::move(writer)) {}

LogGuard& LogGuard::operator=(LogGuard&& other) noexcept {
  if (this != &other) {
    end();
    writer_ = std::move(other.writer_);
  }
  return *this;
}

LogGuard::~LogGuard() { end(); }

bool LogGuard::end() {
  if (!writer_) return true;
  auto writer = std::move(writer_);
  return writer->end();
}

}  // namespace tarvo::log
