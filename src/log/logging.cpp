// The level names, the process-wide destination and the call sites that
// reach it, and the installation of the file writer. The filter, the layouts,
// the writer and the reading of the environment live in src/log/.
#include "log/logging.hpp"

#include <mutex>
#include <system_error>
#include <utility>

#include "log/locks.hpp"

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

// ============================================================ destination

namespace detail {
std::atomic<std::uint32_t> generation{1};
std::atomic<std::uint8_t> global_min_level{static_cast<std::uint8_t>(Level::Off)};
}  // namespace detail

namespace {

struct Destination {
  std::shared_ptr<Sink> sink;
  Filter filter;
};

Guarded<Destination>& destination() {
  static auto* d = new Guarded<Destination>();  // lives until the process ends
  return *d;
}

std::shared_ptr<Sink> installed_sink() {
  auto d = destination().lock();
  return d->sink;
}

// How many WakeWriterLater scopes are open on this thread, and whether their
// lines were handed over to another thread's wake.
thread_local int t_wake_later_depth = 0;
thread_local bool t_wake_handed_over = false;

}  // namespace

bool install(std::shared_ptr<Sink> sink, Filter filter, bool replace) {
  auto d = destination().lock();
  if (d->sink && !replace) return false;
  d->sink = std::move(sink);
  d->filter = std::move(filter);
  detail::global_min_level.store(static_cast<std::uint8_t>(d->filter.most_verbose()), std::memory_order_relaxed);
  detail::generation.fetch_add(1, std::memory_order_relaxed);
  return true;
}

void uninstall() {
  std::shared_ptr<Sink> old;  // released outside the lock
  {
    auto d = destination().lock();
    old = std::move(d->sink);
    d->sink.reset();
    d->filter = Filter();
    detail::global_min_level.store(static_cast<std::uint8_t>(Level::Off), std::memory_order_relaxed);
    detail::generation.fetch_add(1, std::memory_order_relaxed);
  }
}

bool Callsite::recompute() noexcept {
  auto d = destination().lock();
  const std::uint32_t gen = detail::generation.load(std::memory_order_relaxed);
  const bool admitted = d->sink && d->filter.allows(target, level);
  cache.store((gen << 1) | (admitted ? 1u : 0u), std::memory_order_relaxed);
  return admitted;
}

namespace {
// The last place where `root`, which starts with '/', occurs in `file`. Only a
// slash can start it, so this scans the bytes once instead of comparing at
// every position as rfind does (this runs for every line on the caller's thread).
std::size_t rfind_root(std::string_view file, std::string_view root) {
  for (std::size_t i = file.size(); i-- > 0;) {
    if (file[i] == '/' && file.compare(i, root.size(), root) == 0) return i;
  }
  return std::string_view::npos;
}

std::string_view short_file(std::string_view file) {
  for (std::string_view root : {"/src/", "/tests/", "/tools/", "/bench/"}) {
    const std::size_t at = rfind_root(file, root);
    if (at != std::string_view::npos) return file.substr(at + 1);
  }
  const std::size_t slash = file.find_last_of("/\\");
  return slash == std::string_view::npos ? file : file.substr(slash + 1);
}
}  // namespace

WakeWriterLater::WakeWriterLater() { ++t_wake_later_depth; }

WakeWriterLater::~WakeWriterLater() {
  if (--t_wake_later_depth > 0 || std::exchange(t_wake_handed_over, false)) return;
  if (const std::shared_ptr<Sink> sink = installed_sink()) sink->wake();
}

void WakeWriterLater::hand_over() {
  if (t_wake_later_depth > 0) t_wake_handed_over = true;
}

bool waking_deferred() { return t_wake_later_depth > 0; }

void submit(const Callsite& site, std::string message, std::vector<Field> fields) {
  const std::shared_ptr<Sink> sink = installed_sink();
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

// =========================================================== installation

bool flush_installed_writer(std::chrono::milliseconds bound) {
  const std::shared_ptr<Sink> sink = installed_sink();
  auto* writer = dynamic_cast<FileWriter*>(sink.get());
  if (writer == nullptr) return true;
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
  const std::optional<std::string>& chosen = settings.log_var ? settings.log_var : settings.standard_var;
  if (chosen) filter = Filter::parse(*chosen);
  if (filter.directives().empty()) filter = Filter::defaults();

  if (!install(writer, std::move(filter))) {
    TZ_ERROR("tarvo_rozu::logging", "Failed to install the global log destination: {}",
             "a global log destination is already installed");
  }
  TZ_INFO("tarvo_rozu::startup", "Logging initialized", kv("version", TARVO_VERSION));
  return LogGuard(std::move(writer));
}

}  // namespace tarvo::log
