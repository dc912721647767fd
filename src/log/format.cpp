// The two line layouts, text (with or without colours) and JSON, and the UTC
// time stamps they print.
#include "log/logging.hpp"

#include <algorithm>
#include <iterator>
#include <limits>
#include <variant>

#include "base/escape.hpp"

namespace tarvo::log {

namespace {

// Renders one log record as a single line, either as text or as a JSON object, without a trailing
// newline. Both layouts append to one string in a fixed order and pass each field value to a
// visitor that picks quoting by the value's type. Time stamps are split into days and a remainder
// by integer arithmetic, and the day number is turned into a UTC calendar date here, so no time
// zone or locale takes part.
struct Civil {
  int year;
  unsigned month;
  unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
Civil civil_from_days(std::int64_t z) {
  // Moves day zero to 0000-03-01. With years starting in March, the leap day comes last and does
  // not shift the months before it.
  z += 719468;
  // An era is 400 years, or 146097 days. Division truncates toward zero, so negative values are
  // lowered first to round down: z = -1 gives era -1 and day 146096 of that era, keeping doe
  // non-negative.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days before dividing by 365, which keeps the year of the era within 0 to
  // 399 even on the last day of a leap year.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and (153 * mp + 2) / 5 is the number of days before month mp: 0,
  // 31, 61 and so on. 1970-01-01 has doy 306, which gives mp 10, day 1 and month 1.
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year:
  // 1969 becomes 1970 for the epoch day.
  return {static_cast<int>(y + (m <= 2 ? 1 : 0)), m, d};
}

// Messages keep their quotes but never a raw control character.
void append_escaped_message(std::string& out, std::string_view text) { diag::append_escaped(out, text, false); }

// Strings are quoted, while Raw text goes in without quotes but still has its control characters
// escaped. The last branch takes every remaining type, so a new alternative of FieldValue must be
// formattable by fmt or be given its own branch.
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
          // the line parseable. Only NaN differs from itself.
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
  // Times before 1970 leave a negative remainder, which is moved into the previous day: -1
  // microsecond becomes day -1 with 86399999999, printed as 1969-12-31T23:59:59.999999Z.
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
  // Rounds down rather than toward zero, so an hour before the epoch falls on 1969-12-31 and not
  // on 1970-01-01.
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
    // Right-aligns the level in five columns, so a four-letter name gets one space. The min keeps
    // the unsigned subtraction from wrapping for a longer name.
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
  out += ",\"fields\":{\"message\":";
  diag::append_json_string(out, r.message);
  // The message is already the first member of "fields", so each further field can start with a
  // comma without a check for the first one.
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

}  // namespace tarvo::log
