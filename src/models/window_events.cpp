/*
 * Reads the wall clock at two resolutions and renders tabs, observer events and bus events as text
 * for logs. observer_millis_from_filetime and event_nanos hold conversion arithmetic apart from
 * the clock reads and answer 0 for times before 1970. For text, the to_diag and to_redacted_diag
 * overloads pick a Titles mode and call diag_of, which chains fields onto a temporary Record. The
 * mode is handed down into nested tabs and lists, so one choice at the top governs the titles and
 * names below.
 */
#include "models/window_events.hpp"

#include <limits>

#include <fmt/format.h>

#include "base/escape.hpp"
#include "base/visit.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvo {

// ------------------------------------------------------------------ clocks

std::uint64_t observer_millis_from_filetime(std::uint64_t filetime_100ns) {
  constexpr std::uint64_t unix_epoch_in_filetime = 116444736000000000ull;
  // The subtraction below is unsigned, so an earlier time would wrap to a huge number instead of
  // going negative.
  if (filetime_100ns < unix_epoch_in_filetime) return 0;
  // 10000 ticks of 100 ns make one millisecond and the rest is dropped: 116444736000019999 leaves
  // 19999 ticks and gives 1.
  return (filetime_100ns - unix_epoch_in_filetime) / 10000;
}

std::uint64_t observer_clock() {
#ifdef _WIN32
  FILETIME ft{};
  GetSystemTimePreciseAsFileTime(&ft);
  // The high half is widened before the shift, because shifting a 32-bit value by 32 is undefined.
  const std::uint64_t v = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  return observer_millis_from_filetime(v);
#else
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // A clock set before 1970 gives a negative count, which the cast alone would turn into a huge
  // value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
#endif
}

// Checks before each step, because signed overflow is undefined. The limit is 9223372036 seconds:
// with that many, a remainder of 854775807 still fits and gives the largest signed value, while
// 854775808 returns 0.
std::uint64_t event_nanos(std::int64_t seconds, std::uint32_t subsec_nanos) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  if (seconds < 0) return 0;
  if (seconds > max / 1000000000) return 0;
  const std::int64_t base = seconds * 1000000000;
  if (base > max - static_cast<std::int64_t>(subsec_nanos)) return 0;
  return static_cast<std::uint64_t>(base + subsec_nanos);
}

std::uint64_t event_clock() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  // floor rounds down where duration_cast would round toward zero, so the remainder is never
  // negative and fits the unsigned cast. A quarter second before 1970 gives -1 seconds and
  // 750000000 nanoseconds, and event_nanos then answers 0.
  const auto secs = floor<seconds>(since);
  const auto sub = duration_cast<nanoseconds>(since - secs).count();
  return event_nanos(secs.count(), static_cast<std::uint32_t>(sub));
}

// ---------------------------------------------------------- diagnostic form

namespace {

// Whether titles and character names are shown or replaced by "<redacted>".
enum class Titles : bool { Shown, Redacted };

constexpr std::string_view kRedacted = "<redacted>";

// Builds "Name { a: 1, b: \"x\" }" field by field.
class Record {
 public:
  Record(std::string_view name, Titles titles) : out_(name), titles_(titles) {}
  // value_form is copied in as it stands, so free text must come through text(), title() or
  // opt_title(), which quote it first.
  Record& field(std::string_view name, std::string_view value_form) {
    out_ += first_ ? " { " : ", ";
    first_ = false;
    out_ += name;
    out_ += ": ";
    out_ += value_form;
    return *this;
  }
  Record& num(std::string_view name, std::uint64_t v) { return field(name, std::to_string(v)); }
  Record& text(std::string_view name, std::string_view v) { return field(name, diag::quoted(v)); }
  // A window title or a character name.
  Record& title(std::string_view name, std::string_view v) { return text(name, shown(v)); }
  // Redaction hides the name but not whether there is one: a set value still prints as Some(...),
  // an absent one as None.
  Record& opt_title(std::string_view name, const std::optional<std::string>& v) {
    return field(name, v ? "Some(" + diag::quoted(shown(*v)) + ")" : std::string("None"));
  }
  Record& opt(std::string_view name, std::optional<std::uint32_t> v) { return field(name, diag::of(v)); }
  // Moves the text out, so it is called once and last. A record without fields has opened no brace
  // and prints as the bare name.
  std::string done() {
    if (!first_) out_ += " }";
    return std::move(out_);
  }

 private:
  std::string_view shown(std::string_view v) const { return titles_ == Titles::Redacted ? kRedacted : v; }

  std::string out_;
  Titles titles_;
  bool first_ = true;
};

std::string diag_of(const TabInstance& v, Titles t) {
  return Record("TabInstance", t)
      .num("id", v.id)
      .title("title", v.title)
      .field("active", v.active ? "true" : "false")
      .opt_title("char_name", v.char_name)
      .done();
}

std::string list_of(const std::vector<TabInstance>& items, Titles t) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += diag_of(items[i], t);
  }
  out += "]";
  return out;
}

// std::visit does not compile if an event kind has no lambda, so a new kind must be given a form
// here. Titles must go through title() and not text(), or the redacted form would show them.
std::string diag_of(const ObserverEvent& value, Titles t) {
  return std::visit(
      overloaded{
          [t](const WindowCreated& e) {
            return Record("WindowCreated", t).num("window_id", e.window_id).title("title", e.title)
                .num("process_id", e.process_id).num("timestamp", e.timestamp).done();
          },
          [t](const WindowDestroyed& e) {
            return Record("WindowDestroyed", t).num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [t](const WindowActivated& e) {
            return Record("WindowActivated", t).num("window_id", e.window_id)
                .opt("previous_window_id", e.previous_window_id).num("timestamp", e.timestamp).done();
          },
          [t](const WindowDeactivated& e) {
            return Record("WindowDeactivated", t).num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [t](const WindowTitleChanged& e) {
            return Record("WindowTitleChanged", t).num("window_id", e.window_id).title("old_title", e.old_title)
                .title("new_title", e.new_title).num("timestamp", e.timestamp).done();
          },
          [t](const WindowMinimized& e) {
            return Record("WindowMinimized", t).num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [t](const WindowRestored& e) {
            return Record("WindowRestored", t).num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
      },
      value);
}

// A nested tab or list is rendered first and placed with field(), with t passed on so that its
// titles are redacted too. Operation and error texts use text(), which prints them in both modes.
std::string diag_of(const WindowEvent& value, Titles t) {
  return std::visit(
      overloaded{
          [t](const ev::WindowDetected& e) {
            return Record("WindowDetected", t).field("instance", diag_of(e.instance, t))
                .num("timestamp", e.timestamp).done();
          },
          [t](const ev::WindowClosed& e) {
            return Record("WindowClosed", t).num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [t](const ev::FocusChanged& e) {
            return Record("FocusChanged", t).opt("previous_id", e.previous_id).num("current_id", e.current_id)
                .num("timestamp", e.timestamp).done();
          },
          [t](const ev::TitleChanged& e) {
            return Record("TitleChanged", t).num("window_id", e.window_id).title("old_title", e.old_title)
                .title("new_title", e.new_title).num("timestamp", e.timestamp).done();
          },
          [](const ev::RefreshRequested&) { return std::string("RefreshRequested"); },
          [t](const ev::WindowListRefreshed& e) {
            return Record("WindowListRefreshed", t).field("instances", list_of(e.instances, t))
                .num("timestamp", e.timestamp).done();
          },
          [t](const ev::ShowWindowRequested& e) {
            return Record("ShowWindowRequested", t).num("window_id", e.window_id).done();
          },
          [t](const ev::WindowShown& e) {
            return Record("WindowShown", t).num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [t](const ev::ShowWindowFailed& e) {
            return Record("ShowWindowFailed", t).num("window_id", e.window_id).text("error", e.error).done();
          },
          [t](const ev::TabOrderChanged& e) {
            return Record("TabOrderChanged", t).field("old_order", diag::of(e.old_order))
                .field("new_order", diag::of(e.new_order)).done();
          },
          [t](const ev::SystemError& e) {
            return Record("SystemError", t).text("operation", e.operation).text("error", e.error)
                .num("timestamp", e.timestamp).done();
          },
      },
      value);
}

}  // namespace

std::string to_diag(const TabInstance& value) { return diag_of(value, Titles::Shown); }
std::string to_diag(const ObserverEvent& value) { return diag_of(value, Titles::Shown); }
std::string to_diag(const WindowEvent& value) { return diag_of(value, Titles::Shown); }

std::string to_redacted_diag(const TabInstance& value) { return diag_of(value, Titles::Redacted); }
std::string to_redacted_diag(const ObserverEvent& value) { return diag_of(value, Titles::Redacted); }
std::string to_redacted_diag(const WindowEvent& value) { return diag_of(value, Titles::Redacted); }

}  // namespace tarvo
