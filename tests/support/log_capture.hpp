// Test helper: captures log records in memory for the life of the object.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "log/logging.hpp"

namespace tarvo::testing {

// Puts an in-memory sink in place of the log's output while the object lives, so a test can ask
// afterwards what was logged. Records that reach the sink are appended by Store::write under the
// store's mutex, and the queries take that same mutex, so a test may look while other threads
// still log. Destruction uninstalls the sink.
class LogCapture {
 public:
  explicit LogCapture(std::string_view filter = "trace") : sink_(std::make_shared<Store>()) {
    log::install(sink_, log::Filter::parse(filter), /*replace=*/true);
  }
  ~LogCapture() { log::uninstall(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Returns a copy made under the lock, so the caller can walk it while new records arrive or
  // after clear().
  std::vector<log::Record> records() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->records;
  }
  void clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->records.clear();
  }
  // Number of records with this level, target and exact message.
  std::size_t count(log::Level level, std::string_view target, std::string_view message) const {
    std::lock_guard lock(sink_->mutex);
    return static_cast<std::size_t>(std::count_if(sink_->records.begin(), sink_->records.end(), [&](const log::Record& r) {
      return r.level == level && r.target == target && r.message == message;
    }));
  }
  bool has(log::Level level, std::string_view target, std::string_view message) const {
    // Takes no lock here: count() locks the mutex, and std::mutex cannot be locked twice by one
    // thread.
    return count(level, target, message) > 0;
  }
  // First record with this message, or nullptr.
  std::unique_ptr<log::Record> find(std::string_view message) const {
    std::lock_guard lock(sink_->mutex);
    for (const auto& r : sink_->records) {
      // Hands out a copy, since a pointer into the vector would dangle once a later write makes it
      // grow.
      if (r.message == message) return std::make_unique<log::Record>(r);
    }
    return nullptr;
  }
  // Text of a named field of a record, in its printed form ("" when absent).
  static std::string field(const log::Record& record, std::string_view name);

 private:
  struct Store : log::Sink {
    mutable std::mutex mutex;
    std::vector<log::Record> records;
    void write(log::Record&& record) override {
      std::lock_guard lock(mutex);
      records.push_back(std::move(record));
    }
  };
  std::shared_ptr<Store> sink_;
};

inline std::string LogCapture::field(const log::Record& record, std::string_view name) {
  for (const auto& f : record.fields) {
    // With two fields of the same name, the first one wins.
    if (f.name != name) continue;
    return std::visit(
        [](const auto& v) -> std::string {
          using T = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<T, std::string>) return v;
          else if constexpr (std::is_same_v<T, log::Raw>) return v.text;
          else if constexpr (std::is_same_v<T, bool>) return v ? "true" : "false";
          else return fmt::format("{}", v);
        },
        f.value);
  }
  // A field that holds an empty string gives the same result, so "" alone does not prove the field
  // is missing.
  return {};
}

}  // namespace tarvo::testing
