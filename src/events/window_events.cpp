/*
 * Supplies clock values for events and turns events into readable text for diagnostics.
 * observer_clock counts milliseconds and event_clock nanoseconds, both from the Unix epoch, so
 * their values cannot be compared without converting. The to_diag overloads pick a lambda by event
 * type and build the text with Record, which writes a name followed by its fields. Windows inside
 * an event are rendered by the TabInstance overload, and EventBus::publish uses these forms in its
 * trace lines.
 */
#include "events/window_events.hpp"

#include <limits>

#include <fmt/format.h>

#include "events/diag.hpp"
#include "visit.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tarvo {

// ------------------------------------------------------------------ clocks

std::uint64_t observer_millis_from_filetime(std::uint64_t filetime_100ns) {
  // FILETIME counts 100 ns steps from 1601; this is the Unix epoch on that scale.
  constexpr std::uint64_t unix_epoch_in_filetime = 116444736000000000ull;
  // Times before 1970 give 0; the unsigned subtraction below would otherwise wrap to a huge value.
  if (filetime_100ns < unix_epoch_in_filetime) return 0;
  // One millisecond is 10000 steps of 100 ns, and the division rounds down: 25000 steps past the
  // epoch give 2.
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
  // A clock set before 1970 gives 0, the same answer as the Windows branch.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
#endif
}

// Joins seconds and nanoseconds into one count, so 2 and 5 give 2000000005. Times before the
// epoch, or too large for a signed 64-bit count, give 0 instead of a wrapped value.
std::uint64_t event_nanos(std::int64_t seconds, std::uint32_t subsec_nanos) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  if (seconds < 0) return 0;
  // Tested by division, since the product itself could overflow. The largest number of seconds let
  // through is 9223372036.
  if (seconds > max / 1000000000) return 0;
  const std::int64_t base = seconds * 1000000000;
  // At 9223372036 seconds there is room for 854775807 more nanoseconds; one more than that gives
  // 0. The test subtracts from the maximum so that it cannot overflow itself.
  if (base > max - static_cast<std::int64_t>(subsec_nanos)) return 0;
  return static_cast<std::uint64_t>(base + subsec_nanos);
}

std::uint64_t event_clock() {
  using namespace std::chrono;
  const auto since = system_clock::now().time_since_epoch();
  // floor rounds towards the past, so the remainder stays within 0 to 999999999 even before the
  // epoch. A quarter second before it gives -1 and 750000000, which event_nanos turns into 0; a
  // truncating cast would leave a negative remainder that the unsigned cast below would distort.
  const auto secs = floor<seconds>(since);
  const auto sub = duration_cast<nanoseconds>(since - secs).count();
  return event_nanos(secs.count(), static_cast<std::uint32_t>(sub));
}

// ---------------------------------------------------------- diagnostic form

namespace {

// Builds "Name { a: 1, b: \"x\" }" field by field.
class Record {
 public:
  explicit Record(std::string_view name) : out_(name) {}
  // The first field opens the brace and later ones add a comma. value_form goes in as it is, so
  // free text must come through text(), which quotes and escapes it.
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
  Record& opt(std::string_view name, std::optional<std::uint32_t> v) { return field(name, diag::of(v)); }
  std::string done() {
    // The brace is closed only if a field opened it, so a record without fields is just its name.
    if (!first_) out_ += " }";
    // Moves the text out, which makes done() the last call on a record.
    return std::move(out_);
  }

 private:
  std::string out_;
  bool first_ = true;
};

// Gives [] for an empty list; otherwise the full records are separated by commas.
std::string list_of(const std::vector<TabInstance>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += to_diag(items[i]);
  }
  out += "]";
  return out;
}

}  // namespace

// An active window 7 titled Bo without a character name gives TabInstance { id: 7, title: "Bo",
// active: true, char_name: None }.
std::string to_diag(const TabInstance& v) {
  return Record("TabInstance")
      .num("id", v.id)
      .text("title", v.title)
      .field("active", v.active ? "true" : "false")
      .field("char_name", v.char_name ? "Some(" + diag::quoted(*v.char_name) + ")" : std::string("None"))
      .done();
}

// There is no catch-all lambda, so an event type added to the variant needs one of its own here.
std::string to_diag(const ObserverEvent& value) {
  return std::visit(
      overloaded{
          [](const WindowCreated& e) {
            return Record("WindowCreated").num("window_id", e.window_id).text("title", e.title)
                .num("process_id", e.process_id).num("timestamp", e.timestamp).done();
          },
          [](const WindowDestroyed& e) {
            return Record("WindowDestroyed").num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [](const WindowActivated& e) {
            // A missing previous window is written as None and a present one as Some(7), so it
            // cannot be mistaken for a plain id.
            return Record("WindowActivated").num("window_id", e.window_id)
                .opt("previous_window_id", e.previous_window_id).num("timestamp", e.timestamp).done();
          },
          [](const WindowDeactivated& e) {
            return Record("WindowDeactivated").num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [](const WindowTitleChanged& e) {
            return Record("WindowTitleChanged").num("window_id", e.window_id).text("old_title", e.old_title)
                .text("new_title", e.new_title).num("timestamp", e.timestamp).done();
          },
          [](const WindowMinimized& e) {
            return Record("WindowMinimized").num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [](const WindowRestored& e) {
            return Record("WindowRestored").num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
      },
      value);
}

// Works like the ObserverEvent overload, but some of these events are written without a timestamp,
// and RefreshRequested is only its name.
std::string to_diag(const WindowEvent& value) {
  return std::visit(
      overloaded{
          [](const ev::WindowDetected& e) {
            return Record("WindowDetected").field("instance", to_diag(e.instance)).num("timestamp", e.timestamp).done();
          },
          [](const ev::WindowClosed& e) {
            return Record("WindowClosed").num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [](const ev::FocusChanged& e) {
            return Record("FocusChanged").opt("previous_id", e.previous_id).num("current_id", e.current_id)
                .num("timestamp", e.timestamp).done();
          },
          [](const ev::TitleChanged& e) {
            return Record("TitleChanged").num("window_id", e.window_id).text("old_title", e.old_title)
                .text("new_title", e.new_title).num("timestamp", e.timestamp).done();
          },
          [](const ev::RefreshRequested&) { return std::string("RefreshRequested"); },
          [](const ev::WindowListRefreshed& e) {
            // The list is already in its final form, so it goes through field(); text() would
            // quote it and escape its inner quotes.
            return Record("WindowListRefreshed").field("instances", list_of(e.instances))
                .num("timestamp", e.timestamp).done();
          },
          [](const ev::ShowWindowRequested& e) {
            return Record("ShowWindowRequested").num("window_id", e.window_id).done();
          },
          [](const ev::WindowShown& e) {
            return Record("WindowShown").num("window_id", e.window_id).num("timestamp", e.timestamp).done();
          },
          [](const ev::ShowWindowFailed& e) {
            return Record("ShowWindowFailed").num("window_id", e.window_id).text("error", e.error).done();
          },
          [](const ev::TabOrderChanged& e) {
            return Record("TabOrderChanged").field("old_order", diag::of(e.old_order))
                .field("new_order", diag::of(e.new_order)).done();
          },
          [](const ev::SystemError& e) {
            return Record("SystemError").text("operation", e.operation).text("error", e.error)
                .num("timestamp", e.timestamp).done();
          },
      },
      value);
}

}  // namespace tarvo
