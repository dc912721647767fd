// Structured logging: levels, module-path targets, fixed messages with
// placeholders, named fields, a per-directive filter, text or JSON lines, a
// daily UTC file and a non-blocking writer thread.
//
//   TZ_INFO("tarvo_rozu::startup", "Starting Tarvo Zozu");
//   TZ_ERROR("tarvo_rozu::startup", "Failed to seed window",
//            log::kv("id", id), log::kv("error", e.message()));
//   TZ_WARN("tarvo_rozu::events", "Subscriber limit exceeded for bus '{}': {}/{}",
//           name, count, limit);
//
// Arguments that are `log::Field`s become named fields; every other argument
// fills the next {} of the message. Nothing after the level check is evaluated
// when the line is filtered out.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/args.h>
#include <fmt/format.h>

namespace tarvo::log {

enum class Level : std::uint8_t { Trace = 0, Debug = 1, Info = 2, Warn = 3, Error = 4, Off = 5 };

std::string_view level_name(Level level);

// A field value that is printed as it stands (already in diagnostic form).
struct Raw {
  std::string text;
};

using FieldValue = std::variant<std::string, std::int64_t, std::uint64_t, bool, double, Raw>;

struct Field {
  std::string_view name;  // always a string literal at the call site
  FieldValue value;
};

template <class T>
Field kv(std::string_view name, T&& value) {
  using D = std::remove_cvref_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    return {name, FieldValue{value}};
  } else if constexpr (std::is_same_v<D, Raw>) {
    return {name, FieldValue{std::forward<T>(value)}};
  } else if constexpr (std::is_integral_v<D> && std::is_signed_v<D>) {
    return {name, FieldValue{static_cast<std::int64_t>(value)}};
  } else if constexpr (std::is_integral_v<D>) {
    return {name, FieldValue{static_cast<std::uint64_t>(value)}};
  } else if constexpr (std::is_floating_point_v<D>) {
    return {name, FieldValue{static_cast<double>(value)}};
  } else {
    return {name, FieldValue{std::string(std::string_view(value))}};
  }
}

struct Record {
  Level level = Level::Info;
  std::string_view target;
  std::string_view file;
  int line = 0;
  std::chrono::system_clock::time_point time;
  std::string message;
  std::vector<Field> fields;
};

// ------------------------------------------------------------------ filter

struct Directive {
  std::string target;  // empty: applies to every target
  Level level = Level::Info;
};

class Filter {
 public:
  static Filter parse(std::string_view text);  // bad directives are skipped
  static Filter defaults();                    // "info,tarvo_rozu=info"

  // The most specific directive whose target is the record's target or one of
  // its `::` ancestors decides; no matching directive means not recorded.
  bool allows(std::string_view target, Level level) const;
  Level max_level_for(std::string_view target) const;  // Off when nothing matches
  Level most_verbose() const;                            // lowest level any directive allows
  const std::vector<Directive>& directives() const { return directives_; }

 private:
  std::vector<Directive> directives_;
};

// ------------------------------------------------------------ destination

class Sink {
 public:
  virtual ~Sink() = default;
  virtual void write(Record&& record) = 0;
  // Lines were queued while waking was deferred (WakeWriterLater): a sink
  // that writes on a thread of its own starts on them now.
  virtual void wake() {}
};

// While one lives on a thread, the lines that thread logs are queued without
// waking the writer thread; when the outermost one ends, the writer is woken
// for every line waiting. For the moments whose latency matters (bringing a
// window to the front): their lines reach the file after them, in the order
// logged, as always. Never held across a suspension point.
class WakeWriterLater {
 public:
  WakeWriterLater();
  ~WakeWriterLater();
  WakeWriterLater(const WakeWriterLater&) = delete;
  WakeWriterLater& operator=(const WakeWriterLater&) = delete;
  // The waiting lines are left to a later wake on another thread (its own
  // WakeWriterLater, or any line logged without one): the outermost scope
  // open on this thread wakes nothing as it ends.
  static void hand_over();
};
// Whether this thread's lines wait for a WakeWriterLater to end.
bool waking_deferred();

// Installs the process-wide destination and its filter. Returns false (and
// changes nothing) when one is installed already, unless `replace` is true.
bool install(std::shared_ptr<Sink> sink, Filter filter, bool replace = false);
void uninstall();

// ---------------------------------------------------------------- layouts

std::string format_text(const Record& record, bool color);
std::string format_json(const Record& record);
std::string rfc3339_micros(std::chrono::system_clock::time_point time);
// "YYYY-MM-DD" of the UTC date.
std::string utc_date(std::chrono::system_clock::time_point time);

// ------------------------------------------------------------ call sites

namespace detail {
extern std::atomic<std::uint32_t> generation;
extern std::atomic<std::uint8_t> global_min_level;  // Off while nothing is installed
}  // namespace detail

struct Callsite {
  std::string_view target;
  Level level;
  std::string_view file;
  int line;
  // generation << 1 | admitted; 0 means "not computed yet".
  std::atomic<std::uint32_t> cache{0};

  bool enabled() noexcept {
    if (static_cast<std::uint8_t>(level) < detail::global_min_level.load(std::memory_order_relaxed)) {
      return false;
    }
    const std::uint32_t c = cache.load(std::memory_order_relaxed);
    if ((c >> 1) == detail::generation.load(std::memory_order_relaxed)) return (c & 1u) != 0;
    return recompute();
  }
  bool recompute() noexcept;
};

void submit(const Callsite& site, std::string message, std::vector<Field> fields);

namespace detail {
template <class A>
void add_arg(fmt::dynamic_format_arg_store<fmt::format_context>& store, std::vector<Field>& fields, A&& a) {
  if constexpr (std::is_same_v<std::remove_cvref_t<A>, Field>) {
    fields.push_back(std::forward<A>(a));
  } else if constexpr (std::is_convertible_v<A, std::string_view>) {
    store.push_back(std::string(std::string_view(a)));
  } else {
    store.push_back(std::forward<A>(a));
  }
}
}  // namespace detail

template <class... A>
void emit(const Callsite& site, std::string_view message, A&&... args) {
  std::vector<Field> fields;
  constexpr std::size_t field_count = (std::size_t{0} + ... + (std::is_same_v<std::remove_cvref_t<A>, Field> ? 1u : 0u));
  if constexpr (field_count > 0) fields.reserve(field_count);  // one allocation for all of them
  if constexpr (sizeof...(A) == 0) {
    submit(site, std::string(message), std::move(fields));
  } else {
    fmt::dynamic_format_arg_store<fmt::format_context> store;
    (detail::add_arg(store, fields, std::forward<A>(args)), ...);
    constexpr std::size_t placeholders = (std::size_t{0} + ... + (std::is_same_v<std::remove_cvref_t<A>, Field> ? 0u : 1u));
    std::string text;
    if (placeholders == 0) {
      text = std::string(message);
    } else {
      try {
        text = fmt::vformat(message, store);
      } catch (const fmt::format_error&) {
        text = std::string(message);
      }
    }
    submit(site, std::move(text), std::move(fields));
  }
}

// --------------------------------------------------------------- set-up

struct Settings {
  std::filesystem::path directory;
  std::optional<std::string> log_var;       // TARVO_ROZU_LOG
  std::optional<std::string> standard_var;  // SPDLOG_LEVEL
  bool json = false;
  bool color = true;
  std::size_t queue_capacity = 128000;
};

// Reads the environment as the program does at start.
Settings settings_from_environment();
std::filesystem::path default_log_directory();

// Removes files named *.log (extension "log" exactly) last written more than
// `max_age` ago; errors are ignored.
void remove_old_logs(const std::filesystem::path& dir, std::chrono::system_clock::time_point now,
                     std::chrono::seconds max_age = std::chrono::seconds(604800));

// The non-blocking writer: producers queue records and return at once; one
// thread formats them and appends them to "<prefix>.<UTC date>" in `dir`.
// When `capacity` records are waiting, further ones are dropped.
class FileWriter : public Sink {
 public:
  FileWriter(std::filesystem::path dir, std::string prefix, bool json, bool color, std::size_t capacity,
             bool start_paused = false);
  ~FileWriter() override;
  FileWriter(const FileWriter&) = delete;
  FileWriter& operator=(const FileWriter&) = delete;

  void write(Record&& record) override;
  void wake() override;
  void resume();  // starts a writer created paused
  // Hands the thread a stop request (waiting at most `handover`) and waits for
  // it to write the queue out, as long as it formats a line at least every
  // `stall`. False when the request could not be handed over in time.
  bool end(std::chrono::milliseconds handover = std::chrono::milliseconds(100),
           std::chrono::milliseconds stall = std::chrono::milliseconds(1000));
  std::uint64_t dropped() const;
  // Whether the thread sleeps until a line wakes it (the queue written out);
  // a line logged while it is still awake is written without a wake.
  bool waiting() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
  std::thread thread_;
};

class LogGuard {
 public:
  LogGuard() = default;
  explicit LogGuard(std::shared_ptr<FileWriter> writer);
  LogGuard(LogGuard&&) noexcept = default;
  LogGuard& operator=(LogGuard&&) noexcept;
  LogGuard(const LogGuard&) = delete;
  LogGuard& operator=(const LogGuard&) = delete;
  ~LogGuard();

  // Hands the writer a stop request (at most 100 ms) and waits at most 1 s
  // for it to write the queue out. Returns false when the request could not
  // be handed over in time.
  bool end();

 private:
  std::shared_ptr<FileWriter> writer_;
};

LogGuard init_logging();
LogGuard init_logging(const Settings& settings);

// Writes out the lines queued in the installed file writer and stops it;
// later lines are dropped. It gives up on a writer that formats no line for
// `bound` (or cannot be handed the stop request within it). For the end of
// the process while other threads still run. False when the stop request
// could not be handed over in time.
bool flush_installed_writer(std::chrono::milliseconds bound);

}  // namespace tarvo::log

#define TZ_LOG(LEVEL, TARGET, ...)                                                      \
  do {                                                                                  \
    static ::tarvo::log::Callsite tz_callsite_{TARGET, LEVEL, __FILE__, __LINE__};      \
    if (tz_callsite_.enabled()) ::tarvo::log::emit(tz_callsite_, __VA_ARGS__);          \
  } while (0)

#define TZ_TRACE(TARGET, ...) TZ_LOG(::tarvo::log::Level::Trace, TARGET, __VA_ARGS__)
#define TZ_DEBUG(TARGET, ...) TZ_LOG(::tarvo::log::Level::Debug, TARGET, __VA_ARGS__)
#define TZ_INFO(TARGET, ...) TZ_LOG(::tarvo::log::Level::Info, TARGET, __VA_ARGS__)
#define TZ_WARN(TARGET, ...) TZ_LOG(::tarvo::log::Level::Warn, TARGET, __VA_ARGS__)
#define TZ_ERROR(TARGET, ...) TZ_LOG(::tarvo::log::Level::Error, TARGET, __VA_ARGS__)
