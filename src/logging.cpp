/*
 * Turns log calls into lines in a daily file. submit builds a Record from a call site and passes
 * it to the installed sink; a FileWriter queues it, and its own thread formats it as text or JSON
 * and appends it to the file of the record's UTC date. Sink and filter are shared by the whole
 * process behind one mutex, and a generation number, raised when they change, dates the verdicts
 * that call sites cache. init_logging prepares the directory, installs writer and filter and
 * returns a guard; ending the guard stops the writer, after which it drops further lines.
 */
#include "logging.hpp"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

#include "environment.hpp"
#include "escape.hpp"
#include "unicode.hpp"

#ifdef _WIN32
#include <windows.h>

#include "system/win32/handle.hpp"
#else
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tarvo::log {

std::string_view level_name(Level level) {
  switch (level) {
    case Level::Trace: return "TRACE";
    case Level::Debug: return "DEBUG";
    case Level::Info: return "INFO";
    case Level::Warn: return "WARN";
    case Level::Error: return "ERROR";
    case Level::Off: return "OFF";
  }
  return "?";
}

// ================================================================== filter

namespace {

std::string_view trim_ascii(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Case is ignored, so "warn" and "WARN" are the same level. nullopt for any other word lets parse
// tell a bare level from a bare target.
std::optional<Level> parse_level(std::string_view s) {
  for (const Level level : {Level::Trace, Level::Debug, Level::Info, Level::Warn, Level::Error, Level::Off}) {
    if (text::equals_ascii_ci(s, level_name(level))) return level;
  }
  return std::nullopt;
}

// An empty target is refused, so "=debug" is skipped by parse; a bare level is the way to address
// every target.
bool valid_target(std::string_view t) {
  if (t.empty()) return false;
  for (const char c : t) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                    c == ':' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// The match must end at a path boundary: "tarvo" covers "tarvo" and "tarvo::log" but not
// "tarvo_rozu". An empty directive covers everything.
bool target_matches(std::string_view directive, std::string_view target) {
  if (directive.empty()) return true;
  if (target.size() < directive.size() || target.compare(0, directive.size(), directive) != 0) return false;
  return target.size() == directive.size() || target.substr(directive.size()).starts_with("::");
}

}  // namespace

// Splits at commas and keeps the directives in the order written, which max_level_for relies on
// for ties. "warn, bus=debug" gives {"", Warn} and {"bus", Debug}; an empty or malformed part is
// skipped without spoiling the others.
Filter Filter::parse(std::string_view text) {
  Filter f;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view part = trim_ascii(text.substr(0, comma));
    if (!part.empty()) {
      const std::size_t eq = part.find('=');
      if (eq == std::string_view::npos) {
        if (auto level = parse_level(part)) {
          f.directives_.push_back({std::string(), *level});
        } else if (valid_target(part)) {
          // A target named without a level lets all of its levels through.
          f.directives_.push_back({std::string(part), Level::Trace});
        }
      } else {
        const std::string_view target = trim_ascii(part.substr(0, eq));
        const auto level = parse_level(trim_ascii(part.substr(eq + 1)));
        if (level && valid_target(target)) f.directives_.push_back({std::string(target), *level});
      }
    }
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return f;
}

Filter Filter::defaults() { return parse("info,tarvo_rozu=info"); }

Level Filter::max_level_for(std::string_view target) const {
  const Directive* best = nullptr;
  for (const auto& d : directives_) {
    if (!target_matches(d.target, target)) continue;
    // The longest matching target wins, and >= makes the later of two equal ones win:
    // "bus=info,bus=debug" gives Debug for "bus".
    if (best == nullptr || d.target.size() >= best->target.size()) best = &d;
  }
  return best ? best->level : Level::Off;
}

bool Filter::allows(std::string_view target, Level level) const {
  const Level min = max_level_for(target);
  // Off here means either an explicit "off" or no match at all; both reject the record before the
  // levels are compared.
  return min != Level::Off && level >= min;
}

// The lowest level in any directive, used by install as the process-wide threshold: with
// "warn,bus=debug" it is Debug, so the threshold never cuts a record that some directive admits.
// Without directives it stays Off.
Level Filter::most_verbose() const {
  Level v = Level::Off;
  for (const auto& d : directives_) {
    if (d.level < v) v = d.level;
  }
  return v;
}

// ============================================================ destination

namespace detail {
// Starts at 1, so a cache value of 0 belongs to no generation.
std::atomic<std::uint32_t> generation{1};
std::atomic<std::uint8_t> global_min_level{static_cast<std::uint8_t>(Level::Off)};
}  // namespace detail

namespace {

struct Destination {
  std::mutex mutex;
  std::shared_ptr<Sink> sink;
  Filter filter;
};

Destination& destination() {
  // Created on first use, so code that logs during static initialisation finds it ready, and never
  // destroyed, so code that logs late in process exit still finds a live mutex.
  static Destination* d = new Destination();  // lives until the process ends
  return *d;
}

}  // namespace

bool install(std::shared_ptr<Sink> sink, Filter filter, bool replace) {
  auto& d = destination();
  std::lock_guard lock(d.mutex);
  if (d.sink && !replace) return false;
  d.sink = std::move(sink);
  d.filter = std::move(filter);
  detail::global_min_level.store(static_cast<std::uint8_t>(d.filter.most_verbose()), std::memory_order_relaxed);
  // Raised while the mutex is held, together with the sink and filter, so recompute cannot pair
  // the new number with the old filter.
  detail::generation.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void uninstall() {
  auto& d = destination();
  // Declared outside the locked block, so the sink is released after the mutex is. Destroying a
  // FileWriter waits for its thread, and other threads' log calls would wait on the mutex for as
  // long.
  std::shared_ptr<Sink> old;
  {
    std::lock_guard lock(d.mutex);
    old = std::move(d.sink);
    d.sink.reset();
    d.filter = Filter();
    detail::global_min_level.store(static_cast<std::uint8_t>(Level::Off), std::memory_order_relaxed);
    detail::generation.fetch_add(1, std::memory_order_relaxed);
  }
}

bool Callsite::recompute() noexcept {
  auto& d = destination();
  std::lock_guard lock(d.mutex);
  // Read under the same mutex as the filter, so the stored verdict belongs to exactly this
  // generation. Generation 3 and an admitted line give (3 << 1) | 1 = 7; shifting right gives back
  // 3, and the low bit is the verdict.
  const std::uint32_t gen = detail::generation.load(std::memory_order_relaxed);
  const bool admitted = d.sink && d.filter.allows(target, level);
  cache.store((gen << 1) | (admitted ? 1u : 0u), std::memory_order_relaxed);
  return admitted;
}

namespace {
// The last place where `root`, which starts with '/', occurs in `file`. Only a
// slash can start it, so this scans the bytes once instead of comparing at
// every position as rfind does (this runs for every line on the caller's thread).
std::size_t rfind_root(std::string_view file, std::string_view root) {
  // The index is decremented after the test, so the scan runs from the last byte down to 0 without
  // wrapping, and an empty path never enters the loop.
  for (std::size_t i = file.size(); i-- > 0;) {
    if (file[i] == '/' && file.compare(i, root.size(), root) == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view short_file(std::string_view file) {
  // The roots are tried in this order, each at its last occurrence: "/work/src/app/src/log/a.cpp"
  // becomes "src/log/a.cpp". A path with none of them, such as one written with backslashes, is
  // cut down to its file name.
  for (std::string_view root : {"/src/", "/tests/", "/tools/", "/bench/"}) {
    const std::size_t at = rfind_root(file, root);
    if (at != std::string_view::npos) return file.substr(at + 1);
  }
  const std::size_t slash = file.find_last_of("/\\");
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}
}  // namespace

void submit(const Callsite& site, std::string message, std::vector<Field> fields) {
  // The mutex is held just long enough to copy the pointer. The copy keeps the sink alive if
  // another thread uninstalls it meanwhile, and a slow write does not hold up other callers here.
  std::shared_ptr<Sink> sink;
  {
    auto& d = destination();
    std::lock_guard lock(d.mutex);
    sink = d.sink;
  }
  if (!sink) return;
  Record r;
  r.level = site.level;
  r.target = site.target;
  r.file = short_file(site.file);
  r.line = site.line;
  r.time = std::chrono::system_clock::now();
  r.message = std::move(message);
  r.fields = std::move(fields);
  sink->write(std::move(r));
}

// ================================================================ layouts

namespace {

struct Civil {
  int year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
  // Moves day 0 from 1970-01-01 to 0000-03-01. With years that begin in March, the leap day is the
  // last day of the year and needs no special case.
  z += 719468;
  // 146097 days make up 400 Gregorian years. Division truncates towards zero, so negative values
  // are shifted first to round down; this keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365. For 1970-01-01, z is 719468, era 4 and doe
  // 135080, so yoe is (135080 - 92 + 3 - 0) / 365 = 369 and y is 1969.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months counted from March: 153 days span each run of five months. In the same example doy is
  // 306, mp is 10 and d is 1.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they take one more: month 1 of
  // 1969 becomes 1970-01-01.
  return {static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d};
}

// Messages keep their quotes but never a raw control character.
void append_escaped_message(std::string& out, std::string_view text) { diag::append_escaped(out, text, false); }

// Strings are quoted, so a value with spaces stays recognisable as one value; Raw text is already
// in its final form and is only escaped.
void append_text_value(std::string& out, const FieldValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          diag::append_quoted(out, v);
        } else if constexpr (std::is_same_v<T, Raw>) {
          append_escaped_message(out, v.text);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else {
          fmt::format_to(std::back_inserter(out), "{}", v);
        }
      },
      value);
}

void append_json_value(std::string& out, const FieldValue& value) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::string>) {
          diag::append_json_string(out, v);
        } else if constexpr (std::is_same_v<T, Raw>) {
          diag::append_json_string(out, v.text);
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, double>) {
          // JSON has no number for NaN or the infinities, so they are written as strings to keep
          // the line parseable. v != v holds for NaN alone.
          if (v != v || v == std::numeric_limits<double>::infinity() || v == -std::numeric_limits<double>::infinity()) {
            diag::append_json_string(out, fmt::format("{}", v));
          } else {
            fmt::format_to(std::back_inserter(out), "{}", v);
          }
        } else {
          fmt::format_to(std::back_inserter(out), "{}", v);
        }
      },
      value);
}

// ANSI escape sequences; each style runs until kReset, so every styled piece is followed by one.
constexpr std::string_view kDim = "\x1b[2m";
constexpr std::string_view kItalic = "\x1b[3m";
constexpr std::string_view kReset = "\x1b[0m";

std::string_view level_color(Level level) {
  switch (level) {
    case Level::Trace: return "\x1b[35m";
    case Level::Debug: return "\x1b[34m";
    case Level::Info: return "\x1b[32m";
    case Level::Warn: return "\x1b[33m";
    case Level::Error: return "\x1b[31m";
    case Level::Off: break;
  }
  return "";
}

}  // namespace

std::string rfc3339_micros(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto us = duration_cast<microseconds>(time.time_since_epoch()).count();
  std::int64_t days = us / 86400000000LL;
  std::int64_t rem = us % 86400000000LL;
  // Times before 1970 leave a negative remainder. One microsecond before the epoch gives days 0
  // and rem -1, corrected to day -1 and 86399999999, which prints as 1969-12-31T23:59:59.999999Z.
  if (rem < 0) {
    rem += 86400000000LL;
    --days;
  }
  const Civil c = civil_from_days(days);
  const auto secs = rem / 1000000;
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:06}Z", c.year, c.month, c.day, secs / 3600,
                     (secs / 60) % 60, secs % 60, rem % 1000000);
}

std::string utc_date(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor rounds down for times before 1970 too. run computes a record's day in the same way, so
  // the date in the file name agrees with the day it compares.
  const auto d = floor<days>(time).time_since_epoch().count();
  const Civil c = civil_from_days(d);
  return fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
}

std::string format_text(const Record& r, bool color) {
  std::string out;
  out.reserve(128 + r.message.size());
  const std::string time = rfc3339_micros(r.time);
  const std::string_view level = level_name(r.level);
  if (color) {
    out += kDim;
    out += time;
    out += kReset;
    out.push_back(' ');
    out += level_color(r.level);
    // Right-aligns the level in five columns: "INFO" gets one space, "ERROR" none. The min keeps
    // the unsigned subtraction from wrapping on a longer name.
    out.append(5 - std::min<std::size_t>(5, level.size()), ' ');
    out += level;
    out += kReset;
    out.push_back(' ');
    out += kDim;
    out += r.target;
    out += ":";
    out += kReset;
    out.push_back(' ');
    out += kDim;
    fmt::format_to(std::back_inserter(out), "{}:{}:", r.file, r.line);
    out += kReset;
  } else {
    out += time;
    out.push_back(' ');
    out.append(5 - std::min<std::size_t>(5, level.size()), ' ');
    out += level;
    out.push_back(' ');
    out += r.target;
    out += ": ";
    fmt::format_to(std::back_inserter(out), "{}:{}:", r.file, r.line);
  }
  out.push_back(' ');
  append_escaped_message(out, r.message);
  for (const auto& f : r.fields) {
    out.push_back(' ');
    if (color) {
      out += kItalic;
      out += f.name;
      out += kReset;
    } else {
      out += f.name;
    }
    out.push_back('=');
    append_text_value(out, f.value);
  }
  return out;
}

std::string format_json(const Record& r) {
  std::string out;
  out.reserve(160 + r.message.size());
  out += "{\"timestamp\":";
  diag::append_json_string(out, rfc3339_micros(r.time));
  out += ",\"level\":";
  diag::append_json_string(out, level_name(r.level));
  // The message is the first member of "fields" and the named fields follow it, so each of them
  // can begin with a comma.
  out += ",\"fields\":{\"message\":";
  diag::append_json_string(out, r.message);
  for (const auto& f : r.fields) {
    out.push_back(',');
    diag::append_json_string(out, f.name);
    out.push_back(':');
    append_json_value(out, f.value);
  }
  out += "},\"target\":";
  diag::append_json_string(out, r.target);
  out += ",\"filename\":";
  diag::append_json_string(out, r.file);
  // In the format string "{}" takes the line number and "}}" prints one brace, which closes the
  // outer object.
  fmt::format_to(std::back_inserter(out), ",\"line_number\":{}}}", r.line);
  return out;
}

// ================================================================= writer

namespace {

// The day's file, opened for appending only: each write lands at the end of
// the file in one piece, whatever other processes append meanwhile (Windows:
// FILE_APPEND_DATA without FILE_WRITE_DATA; elsewhere O_APPEND). A seek to the
// end followed by a write, as the C runtime's append mode does on Windows,
// lets a second process overwrite lines written in between. Wine implements an
// append-only write as exactly that (the size, then a write there), so on
// Windows each write also holds a byte-range lock far beyond any log's end:
// two instances of the program take turns, and readers are never blocked.
class AppendFile {
 public:
  AppendFile() = default;
  AppendFile(const AppendFile&) = delete;
  AppendFile& operator=(const AppendFile&) = delete;
  ~AppendFile() { close(); }

  bool is_open() const;
  void open(const std::filesystem::path& path);
  void write(std::string_view data);
  void close();

 private:
#ifdef _WIN32
  win32::UniqueHandle file_;
#else
  int fd_ = -1;
#endif
};

#ifdef _WIN32

bool AppendFile::is_open() const { return static_cast<bool>(file_); }

void AppendFile::open(const std::filesystem::path& path) {
  // Reading rights only for the lock below; writing is append-only.
  file_.reset(CreateFileW(path.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

void AppendFile::write(std::string_view data) {
  if (data.empty() || !file_) return;
  OVERLAPPED turn{};
  turn.Offset = 0xFFFFFFFEu;
  turn.OffsetHigh = 0x7FFFFFFFu;
  // Without LOCKFILE_FAIL_IMMEDIATELY the call waits for its turn. If locking fails, the data is
  // still written, just without the turn-taking.
  const bool locked = LockFileEx(file_.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn) != 0;
  while (!data.empty()) {
    // WriteFile takes a 32-bit length, so larger data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes three calls when each writes its whole piece.
    const DWORD chunk = data.size() > 0x40000000u ? 0x40000000u : static_cast<DWORD>(data.size());
    DWORD written = 0;
    // Stopping at zero bytes written keeps the loop from spinning without progress; the rest of
    // the data is dropped.
    if (!WriteFile(file_.get(), data.data(), chunk, &written, nullptr) || written == 0) break;
    data.remove_prefix(written);
  }
  if (locked) UnlockFileEx(file_.get(), 0, 1, 0, &turn);
}

void AppendFile::close() { file_.reset(); }

#else

bool AppendFile::is_open() const { return fd_ >= 0; }

void AppendFile::open(const std::filesystem::path& path) {
  close();
  // A failure leaves -1, which is_open reports as closed. O_CLOEXEC keeps the descriptor from
  // leaking into programs the process starts.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

void AppendFile::write(std::string_view data) {
  while (!data.empty() && fd_ >= 0) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    // A signal that interrupts the call before any byte is written is no failure, so the same
    // bytes are tried again. Other errors drop the rest.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void AppendFile::close() {
  if (fd_ >= 0) ::close(fd_);
  // Marks the file closed, so another close, such as the destructor's, cannot close a number the
  // system has since given to another file.
  fd_ = -1;
}

#endif

}  // namespace

// The queue and the file live in a state that the thread keeps alive, so a
// writer thread that had to be abandoned at the end never outlives what it uses.
struct FileWriter::State {
  std::filesystem::path dir;
  std::string prefix;
  bool json = false;
  bool color = false;
  std::size_t capacity = 0;

  // Guards the queue, the four flags and the dropped count. The day and the file below are used by
  // the writer thread alone and need no lock.
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable done;
  std::deque<Record> queue;
  bool paused = false;
  // True while the thread sleeps on an empty queue and nobody has woken it yet.
  bool idle = false;
  bool stopping = false;
  bool finished = false;
  std::uint64_t dropped = 0;

  std::int64_t day = std::numeric_limits<std::int64_t>::min();
  AppendFile file;

  void switch_file(std::int64_t new_day, std::chrono::system_clock::time_point time) {
    file.close();
    // Set even if opening then fails; run also checks is_open, so the next record tries again.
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
        // Lets write skip the notification while the thread is awake. It is set under the mutex
        // that wait gives up only as it goes to sleep, so no record can slip in unnoticed between
        // the check and the sleep.
        idle = queue.empty();
        wake.wait(lock, [this] { return (!queue.empty() && !paused) || stopping; });
        idle = false;
        // A stop request ends the loop only once the queue is empty. Lines still waiting get one
        // more round, and write accepts no new ones by then, so the loop does end.
        if (queue.empty() && stopping) break;
        // batch is empty here, so the swap takes the whole queue in constant time and leaves an
        // empty one. Formatting and file access then run without the mutex, and producers do not
        // wait for the disk.
        batch.swap(queue);
      }
      for (const auto& r : batch) {
        const auto d = std::chrono::floor<std::chrono::days>(r.time).time_since_epoch().count();
        if (!file.is_open() || d != day) {
          // The buffered lines belong to the day before the switch and must go out while its file
          // is open. A batch with records from 23:59:59 and 00:00:01 thus ends up in two files.
          file.write(buffer);
          buffer.clear();
          switch_file(d, r.time);
        }
        buffer += json ? format_json(r) : format_text(r, color);
        buffer.push_back('\n');
      }
      batch.clear();
      file.write(buffer);
      buffer.clear();
    }
    file.close();
    std::lock_guard lock(mutex);
    // Set after the file is closed, so whoever sees it knows that the thread is done with the
    // file.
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
  // Started last, because run reads the settings above without a lock. The lambda holds its own
  // reference to the state, which therefore survives a detached thread's FileWriter.
  thread_ = std::thread([s = state_] { s->run(); });
}

FileWriter::~FileWriter() { end(); }

void FileWriter::write(Record&& record) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  // With a capacity of 2, a third waiting record is dropped and counted, so the caller never waits
  // for room. Records already taken into the thread's batch no longer count towards the limit.
  if (s.stopping || s.queue.size() >= s.capacity) {
    ++s.dropped;
    return;
  }
  s.queue.push_back(std::move(record));
  if (s.idle && !s.paused) {
    // Cleared by the producer itself, so the records that follow before the thread runs do not
    // notify again. Unlocking first spares the woken thread from running straight into a held
    // mutex.
    s.idle = false;
    lock.unlock();
    s.wake.notify_one();
  }
}

void FileWriter::resume() {
  {
    std::lock_guard lock(state_->mutex);
    // Changed under the mutex, so the thread cannot check the old value and then fall asleep past
    // the notification.
    state_->paused = false;
  }
  state_->wake.notify_one();
}

std::uint64_t FileWriter::dropped() const {
  std::lock_guard lock(state_->mutex);
  return state_->dropped;
}

bool FileWriter::end(std::chrono::milliseconds handover, std::chrono::milliseconds total) {
  // The thread was already joined or detached by an earlier call, so end can be called again, as
  // the destructor does.
  if (!thread_.joinable()) return true;
  State& s = *state_;
  std::unique_lock lock(s.mutex, std::defer_lock);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + handover;
  // std::mutex has no timed lock, so the wait is made of attempts one millisecond apart until the
  // deadline.
  while (!lock.try_lock()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fputs("log writer: could not hand over the stop request in time\n", stdout);
      // A std::thread destroyed while still joinable terminates the process, so the thread is let
      // go here and below whenever it cannot be joined.
      thread_.detach();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  s.stopping = true;
  // A paused writer must be released too, or its waiting lines would not be written before the
  // stop.
  s.paused = false;
  lock.unlock();
  s.wake.notify_one();
  lock.lock();
  // total counts from the start of the call, not from here: with 1000 ms in all and 60 ms spent on
  // getting the mutex, 940 ms remain. Running out of time still returns true, since false is kept
  // for a failed handover.
  const bool finished = s.done.wait_until(lock, start + total, [&s] { return s.finished; });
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
    // The guard's present writer is ended before the new one replaces it; the check above keeps
    // self-assignment from stopping the writer it should keep.
    end();
    writer_ = std::move(other.writer_);
  }
  return *this;
}

LogGuard::~LogGuard() { end(); }

bool LogGuard::end() {
  if (!writer_) return true;
  // Emptying writer_ first makes a second end, such as the destructor's, return at once.
  auto writer = std::move(writer_);
  return writer->end();
}

// ================================================================= set-up

namespace {

bool is_true_word(std::string_view v) { return v == "1" || text::equals_ascii_ci(v, "true"); }

}  // namespace

std::filesystem::path default_log_directory() {
  // Falls back from the user's data folder to the working directory, and to a relative path if
  // that cannot be read.
  if (auto base = env::local_data_folder()) return *base / "tarvo_rozu" / "logs";
  std::error_code ec;
  const auto cwd = std::filesystem::current_path(ec);
  if (!ec) return cwd / "logs";
  return std::filesystem::path(".") / "logs";
}

Settings settings_from_environment() {
  Settings s;
  s.directory = default_log_directory();
  s.log_var = env::get("TARVO_ROZU_LOG");
  s.standard_var = env::get("SPDLOG_LEVEL");
  if (auto json = env::get("TARVO_ROZU_JSON")) s.json = is_true_word(*json);
  // NO_COLOR counts only when it has a value; set but empty, it leaves colour on.
  if (auto no_color = env::get("NO_COLOR")) s.color = no_color->empty();
  return s;
}

void remove_old_logs(const std::filesystem::path& dir, std::chrono::system_clock::time_point now,
                     std::chrono::seconds max_age) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return;
    const fs::path& p = it->path();
    if (p.extension() != ".log") continue;
    // Kept apart from ec, so trouble with one file skips that file and the scan goes on.
    std::error_code fec;
    const auto written = fs::last_write_time(p, fec);
    if (fec) continue;
    const auto written_sys = std::chrono::file_clock::to_sys(written);
    // Strictly older: a file exactly max_age old stays, and so does one dated in the future. A
    // failed removal is ignored.
    if (now - written_sys > max_age) fs::remove(p, fec);
  }
}

bool flush_installed_writer(std::chrono::milliseconds bound) {
  std::shared_ptr<Sink> sink;
  {
    auto& d = destination();
    std::lock_guard lock(d.mutex);
    sink = d.sink;
  }
  // Casting a null pointer gives null, so having no sink and having a sink of another kind both
  // count as nothing to flush.
  auto* writer = dynamic_cast<FileWriter*>(sink.get());
  if (writer == nullptr) return true;
  // Both limits run from the start of end, so bound covers the handover and the writing together.
  // The sink stays installed, and the stopped writer drops what comes later.
  return writer->end(bound, bound);
}

LogGuard init_logging() { return init_logging(settings_from_environment()); }

LogGuard init_logging(const Settings& settings) {
  std::error_code ec;
  std::filesystem::create_directories(settings.directory, ec);
  if (ec) {
    // No destination is installed yet, so this line has nowhere to go.
    TZ_ERROR("tarvo_rozu::logging", "Failed to create log directory {}: {}", settings.directory.string(),
             ec.message());
  }
  remove_old_logs(settings.directory, std::chrono::system_clock::now());

  auto writer = std::make_shared<FileWriter>(settings.directory, "tarvo_rozu.log", settings.json, settings.color,
                                             settings.queue_capacity);

  Filter filter;
  // log_var wins whenever it is set, even if nothing in it parses: an unusable value there leads
  // to the defaults below, not to standard_var.
  const std::optional<std::string>& chosen = settings.log_var ? settings.log_var : settings.standard_var;
  if (chosen) filter = Filter::parse(*chosen);
  if (filter.directives().empty()) filter = Filter::defaults();

  // If a destination exists already, this message goes to that one, and the new writer receives no
  // records though the returned guard still ends it.
  if (!install(writer, std::move(filter))) {
    TZ_ERROR("tarvo_rozu::logging", "Failed to install the global log destination: {}",
             "a global log destination is already installed");
  }
  TZ_INFO("tarvo_rozu::startup", "Logging initialized", kv("version", TARVO_VERSION));
  return LogGuard(std::move(writer));
}

}  // namespace tarvo::log
