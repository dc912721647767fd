/*
 * Follows a log line from the filter that admits it, through the text and JSON layouts, to the
 * daily file a background writer appends to. The filter and layout tests are pure calls on fixed
 * input, while the writer and setup tests use a fresh temporary directory and read the files back.
 * Because writing happens on another thread, a test reads a file only after the writer has ended
 * or been destroyed, or else it polls. The installed destination and the environment variables are
 * shared by the whole process, so tests that set them also take them down.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log/logging.hpp"
#include "support/env.hpp"
#include "support/eventually.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace tarvo {
namespace {

using log::Level;
using namespace std::chrono;

// A directive without a target is the fallback, and a longer matching target beats it. With
// "warn,tarvo_rozu::gui=trace", the target tarvo_rozu::gui::panel lies under tarvo_rozu::gui and
// records Trace, while tarvo_rozu::startup matches only the fallback and loses Info. Where neither
// a target nor a fallback matches, even Error is dropped.
TEST(LogFilter, MostSpecificDirectiveDecides) {
  struct Case {
    const char* directives;
    const char* target;
    Level level;
    bool recorded;
  };
  const Case cases[] = {
      {"info,tarvo_rozu=info", "tarvo_rozu::startup", Level::Info, true},
      {"info,tarvo_rozu=info", "tarvo_rozu::startup", Level::Debug, false},
      {"info,tarvo_rozu=info", "other::lib", Level::Warn, true},
      {"info,tarvo_rozu=info", "other::lib", Level::Trace, false},
      {"debug", "tarvo_rozu::gui", Level::Debug, true},
      {"debug", "anything", Level::Debug, true},
      {"nonsense=,info", "tarvo_rozu::gui", Level::Info, true},
      {"nonsense=,info", "tarvo_rozu::gui", Level::Debug, false},
      {"warn,tarvo_rozu::gui=trace", "tarvo_rozu::gui", Level::Trace, true},
      {"warn,tarvo_rozu::gui=trace", "tarvo_rozu::gui::panel", Level::Trace, true},
      {"warn,tarvo_rozu::gui=trace", "tarvo_rozu::guitar", Level::Info, false},  // not a path ancestor
      {"warn,tarvo_rozu::gui=trace", "tarvo_rozu::startup", Level::Info, false},
      {"trace,tarvo_rozu::events=off", "tarvo_rozu::events", Level::Error, false},
      {"tarvo_rozu=error,tarvo_rozu::config=debug", "tarvo_rozu::config", Level::Debug, true},
      {"tarvo_rozu=error,tarvo_rozu::config=debug", "tarvo_rozu::gui", Level::Warn, false},
      {"tarvo_rozu::gui=debug", "tarvo_rozu::startup", Level::Error, false},  // no directive matches
      {"INFO, tarvo_rozu = DEBUG", "tarvo_rozu::x", Level::Debug, true},
      {"tarvo_rozu", "tarvo_rozu::x", Level::Trace, true},  // a bare target allows every level
  };
  for (const auto& c : cases) {
    const auto f = log::Filter::parse(c.directives);
    EXPECT_EQ(f.allows(c.target, c.level), c.recorded) << c.directives << " / " << c.target;
  }
}

// A bad piece is dropped on its own and does not spoil its neighbours. The first list holds an
// empty target, a target with a space, an unknown level and two empty pieces, so nothing is left;
// in the second, "info" survives beside the broken piece.
TEST(LogFilter, BadDirectivesAreSkipped) {
  EXPECT_TRUE(log::Filter::parse("=info,a b=debug,x=verbose,,").directives().empty());
  EXPECT_EQ(log::Filter::parse("nonsense=,info").directives().size(), 1u);
  EXPECT_EQ(log::Filter::defaults().directives().size(), 2u);
}

// One fixed record for the layout and writer tests, with a number field and a string field holding
// quotes, so that both ways of printing a value show. Its time also decides the file name: a
// writer given this record unchanged writes to the file of 2025-03-01, not of today.
log::Record sample_record() {
  log::Record r;
  r.level = Level::Warn;
  r.target = "tarvo_rozu::config";
  r.file = "src/models/config.cpp";
  r.line = 42;
  r.time = system_clock::time_point{} + seconds(1740820502) + microseconds(123456);  // 2025-03-01T09:15:02.123456Z
  r.message = "Config file corrupted, using defaults: x";
  r.fields.push_back(log::kv("id", 5150u));
  r.fields.push_back(log::kv("error", "bad \"value\""));
  return r;
}

// The level is right-aligned to five characters, hence two spaces before WARN. Numbers are printed
// bare, strings quoted with inner quotes escaped.
TEST(LogLayout, TextWithoutColour) {
  EXPECT_EQ(log::format_text(sample_record(), false),
            "2025-03-01T09:15:02.123456Z  WARN tarvo_rozu::config: src/models/config.cpp:42: "
            "Config file corrupted, using defaults: x id=5150 error=\"bad \\\"value\\\"\"");
}

// The padding space belongs to the coloured run: the escape code comes before " WARN", not after
// the space. Only fragments are compared, so the colouring of the remaining parts is left open.
TEST(LogLayout, TextWithColourCodes) {
  const std::string line = log::format_text(sample_record(), true);
  EXPECT_NE(line.find("\x1b[2m2025-03-01T09:15:02.123456Z\x1b[0m"), std::string::npos);
  EXPECT_NE(line.find("\x1b[33m WARN\x1b[0m"), std::string::npos);
  EXPECT_NE(line.find("\x1b[3mid\x1b[0m=5150"), std::string::npos);
  auto info = sample_record();
  info.level = Level::Info;
  EXPECT_NE(log::format_text(info, true).find("\x1b[32m INFO\x1b[0m"), std::string::npos);
}

// The whole line is compared as a string, so a change of key order fails even though the JSON
// would mean the same. The message comes first inside "fields", and 5150 stays a number.
TEST(LogLayout, JsonKeyOrder) {
  EXPECT_EQ(log::format_json(sample_record()),
            R"({"timestamp":"2025-03-01T09:15:02.123456Z","level":"WARN","fields":{"message":"Config file corrupted, using defaults: x","id":5150,"error":"bad \"value\""},"target":"tarvo_rozu::config","filename":"src/models/config.cpp","line_number":42})");
}

// Window titles are text from other programs and reach the log both inside messages and as fields.
// A raw newline would let a title start a line that looks like a genuine entry, and a raw escape
// sequence could clear the terminal that shows the log.
TEST(LogLayout, TitlesCannotForgeOrBreakALine) {
  auto r = sample_record();
  const std::string evil = "Kiwi\n2025-03-01T00:00:00.000000Z ERROR tarvo_rozu::startup: forged\x1b[2J";
  r.message = "Window detected: '" + evil + "' (ID: 1)";
  r.fields = {log::kv("title", evil)};
  // The coloured layout contains escape codes of its own, so the check looks for the title's
  // clear-screen sequence and not for the escape byte alone.
  for (const std::string& line : {log::format_text(r, false), log::format_text(r, true), log::format_json(r)}) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(line.find("\x1b[2J"), std::string::npos) << line;
  }
  EXPECT_NE(log::format_text(r, false).find("title=\"Kiwi\\n2025"), std::string::npos);

  // NEXT LINE and the other C1 controls, and the line and paragraph separators.
  const std::pair<const char*, const char*> breakers[] = {
      {"\xC2\x85", "\\u{85}"}, {"\xC2\x80", "\\u{80}"}, {"\xC2\x9F", "\\u{9f}"},
      {"\xE2\x80\xA8", "\\u{2028}"}, {"\xE2\x80\xA9", "\\u{2029}"}};
  // Each separator is placed between "a" and "b" in both message and field. The raw bytes must be
  // gone from both layouts, and the text layout must show the escape in their place.
  for (const auto& [raw, escaped] : breakers) {
    r.message = std::string("a") + raw + "b";
    r.fields = {log::kv("title", r.message)};
    const std::string text = log::format_text(r, false);
    const std::string json = log::format_json(r);
    EXPECT_EQ(text.find(raw), std::string::npos) << escaped;
    EXPECT_EQ(json.find(raw), std::string::npos) << escaped;
    EXPECT_NE(text.find(std::string("a") + escaped + "b"), std::string::npos) << text;
  }
  // These are near neighbours of the escaped characters: the no-break space C2 A0 directly follows
  // the last C1 control C2 9F, and the dash E2 80 94 shares its first two bytes with the line
  // separator E2 80 A8. Escaping by leading bytes alone would damage them.
  r.message = "caf\xC3\xA9 \xC2\xA0 \xE2\x80\x94";  // other non-ASCII text stays as it is
  EXPECT_NE(log::format_text(r, false).find(r.message), std::string::npos);
}

// One microsecond before midnight still belongs to the 28th, so the date must be rounded down and
// not to the nearest second. The day itself exists only if 2000 is treated as a leap year.
TEST(LogLayout, Rfc3339AndDate) {
  const auto t = system_clock::time_point{} + seconds(951782400);  // 2000-02-29T00:00:00Z
  EXPECT_EQ(log::rfc3339_micros(t), "2000-02-29T00:00:00.000000Z");
  EXPECT_EQ(log::utc_date(t - microseconds(1)), "2000-02-28");
  EXPECT_EQ(log::utc_date(t), "2000-02-29");
}

// A file that does not exist yet gives no lines instead of an error, which lets the polling below
// start before the writer has created it. Binary mode keeps any carriage return visible.
std::vector<std::string> read_lines(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Two records a microsecond apart straddle midnight and must land in different files, chosen by
// the record's time and not by the clock.
TEST(LogWriter, DailyFilesFollowTheUtcDateAndAppend) {
  testing::TempDir dir;
  const auto midnight = system_clock::time_point{} + days(20000);  // 2024-10-04T00:00:00Z
  {
    log::FileWriter w(dir.path(), "tarvo_rozu.log", false, false, 100);
    auto r = sample_record();
    r.time = midnight - microseconds(1);
    w.write(log::Record(r));
    r.time = midnight;
    w.write(log::Record(r));
    EXPECT_TRUE(w.end());
  }
  {
    // A second writer on the same directory finds the file of 2024-10-04 already there and must
    // add to it; truncating would leave one line instead of two. end() is not called here, so the
    // lines read below depend on the destructor writing what is queued.
    log::FileWriter w(dir.path(), "tarvo_rozu.log", false, false, 100);
    auto r = sample_record();
    r.time = midnight + hours(1);
    w.write(std::move(r));
  }
  EXPECT_EQ(read_lines(dir.path() / "tarvo_rozu.log.2024-10-03").size(), 1u);
  const auto next = read_lines(dir.path() / "tarvo_rozu.log.2024-10-04");
  ASSERT_EQ(next.size(), 2u);
  EXPECT_TRUE(next[0].starts_with("2024-10-04T00:00:00.000000Z  WARN"));
  EXPECT_TRUE(next[1].starts_with("2024-10-04T01:00:00.000000Z"));
}

TEST(LogWriter, DropsLinesBeyondTheQueueCapacity) {
  testing::TempDir dir;
  // Started paused, the writer takes nothing from the queue, so exactly three of the five lines
  // fit. Were it running, the number dropped would depend on timing.
  log::FileWriter w(dir.path(), "x.log", false, false, 3, /*start_paused=*/true);
  for (int i = 0; i < 5; ++i) {
    auto r = sample_record();
    r.message = "line " + std::to_string(i);
    w.write(std::move(r));
  }
  EXPECT_EQ(w.dropped(), 2u);
  w.resume();
  EXPECT_TRUE(w.end());
  const auto lines = read_lines(dir.path() / ("x.log." + log::utc_date(sample_record().time)));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_NE(lines[2].find("line 2"), std::string::npos);
}

// The thread that logs under WakeWriterLater does not wake the writer; the
// outermost scope's end does, unless it handed its lines over.
TEST(LogWriter, LinesUnderWakeWriterLaterWaitForTheOutermostScopeToEnd) {
  testing::TempDir dir;
  auto writer = std::make_shared<log::FileWriter>(dir.path(), "x.log", false, false, 100);
  ASSERT_TRUE(log::install(writer, log::Filter::parse("trace"), /*replace=*/true));
  const auto file = dir.path() / ("x.log." + log::utc_date(system_clock::now()));
  // Polls for up to about two seconds and returns the count actually found, so a failed
  // expectation shows how many lines there were.
  const auto written = [&](std::size_t lines) {
    for (int i = 0; i < 200 && read_lines(file).size() < lines; ++i) std::this_thread::sleep_for(milliseconds(10));
    return read_lines(file).size();
  };
  // A writer still awake after its last batch writes new lines without a
  // wake; each case starts once it sleeps.
  const auto asleep = [&] { return testing::eventually([&] { return writer->waiting(); }); };
  // This line creates the file and gets the writer through a first batch, so the cases below start
  // from one known line and a sleeping writer.
  TZ_INFO("tarvo_rozu::test", "zero");
  ASSERT_EQ(written(1), 1u);
  ASSERT_TRUE(asleep());
  {
    log::WakeWriterLater outer;
    {
      log::WakeWriterLater inner;
      TZ_INFO("tarvo_rozu::test", "first");
    }
    std::this_thread::sleep_for(milliseconds(150));  // well past the writer's 20 ms linger
    EXPECT_EQ(read_lines(file).size(), 1u) << "the inner scope's end does not wake the writer";
  }
  EXPECT_EQ(written(2), 2u);
  ASSERT_TRUE(asleep());

  {
    const log::WakeWriterLater outer;
    {
      const log::WakeWriterLater handed;
      TZ_INFO("tarvo_rozu::test", "second");
      log::WakeWriterLater::hand_over();  // from an inner scope: the outermost wakes nothing
    }
  }
  std::this_thread::sleep_for(milliseconds(150));
  EXPECT_EQ(read_lines(file).size(), 2u) << "handed over: left to the next wake";
  TZ_INFO("tarvo_rozu::test", "third");  // an ordinary line wakes the writer for both
  EXPECT_EQ(written(4), 4u);
  // Uninstalled before the writer ends, so that no macro can still send lines to a writer that is
  // finishing.
  log::uninstall();
  EXPECT_TRUE(writer->end());
  const auto lines = read_lines(file);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_NE(lines[2].find("second"), std::string::npos);
}

TEST(LogSetup, RemovesOnlyOldDotLogFiles) {
  testing::TempDir dir;
  const auto now = system_clock::now();
  // File times run on their own clock, whose epoch may differ from the system clock's, so the age
  // is counted back from that clock's now.
  const auto eight_days = std::filesystem::file_time_type::clock::now() - days(8);
  for (const char* name : {"old.log", "tarvo_rozu.log.2020-01-01", "kept.LOG", "fresh.log"}) {
    std::ofstream(dir.path() / name) << "x";
    // The temporary stream is closed by the end of the previous statement. Setting the time before
    // that write would be undone by it.
    if (std::string(name) != "fresh.log") std::filesystem::last_write_time(dir.path() / name, eight_days);
  }
  log::remove_old_logs(dir.path(), now);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "old.log"));
  // The extension is what follows the last dot, here ".2020-01-01", so a dated file does not count
  // as a .log file however old it is.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tarvo_rozu.log.2020-01-01"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "kept.LOG"));  // the extension is compared exactly
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "fresh.log"));
}

TEST(LogSetup, InitWritesTheFileAndRefusesASecondDestination) {
  testing::TempDir dir;
  log::Settings s;
  // Neither directory level exists yet; initialising has to create both.
  s.directory = dir.path() / "nested" / "logs";
  s.log_var = "nonsense=,debug";
  s.color = false;
  {
    log::LogGuard guard = log::init_logging(s);
    TZ_DEBUG("tarvo_rozu::gui", "Tab clicked: {}", 42);
    TZ_TRACE("tarvo_rozu::gui", "not recorded");
    {
      // The first destination is still installed here. The refused guard goes out of scope before
      // guard.end(), and the first file must still be completed normally.
      log::Settings other = s;
      other.directory = dir.path() / "other";
      log::LogGuard second = log::init_logging(other);
    }
    EXPECT_TRUE(guard.end());
  }
  log::uninstall();
  const auto lines = read_lines(s.directory / ("tarvo_rozu.log." + log::utc_date(system_clock::now())));
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  EXPECT_NE(all.find("INFO tarvo_rozu::startup: src/log/logging.cpp:"), std::string::npos) << all;
  EXPECT_NE(all.find("Logging initialized version=\"2.0.0\""), std::string::npos) << all;
  EXPECT_NE(all.find("DEBUG tarvo_rozu::gui: tests/log/logging_test.cpp:"), std::string::npos) << all;
  EXPECT_NE(all.find("Tab clicked: 42"), std::string::npos);
  EXPECT_EQ(all.find("not recorded"), std::string::npos);
  EXPECT_NE(all.find("ERROR tarvo_rozu::logging"), std::string::npos) << all;
}

// Only "1" and "true" in any mix of case switch JSON on; "yes" does not. The variables are unset
// afterwards because later tests in the same process would see them.
TEST(LogSetup, EnvironmentChoosesLayoutAndColour) {
  struct Case {
    const char* json;
    bool expect_json;
  };
  for (const Case c : {Case{"TRUE", true}, Case{"1", true}, Case{"tRuE", true}, Case{"yes", false}, Case{"", false}}) {
    testing::set_env("TARVO_ROZU_JSON", c.json);
    EXPECT_EQ(log::settings_from_environment().json, c.expect_json) << c.json;
  }
  testing::unset_env("TARVO_ROZU_JSON");
  EXPECT_FALSE(log::settings_from_environment().json);
  testing::set_env("NO_COLOR", "");
  EXPECT_TRUE(log::settings_from_environment().color);
  testing::set_env("NO_COLOR", "1");
  EXPECT_FALSE(log::settings_from_environment().color);
  testing::unset_env("NO_COLOR");
}

// The counter shows that the level is checked before the arguments are evaluated: two calls are
// written, but only the Info line runs its own. Callers may therefore pass costly expressions, but
// must not rely on their side effects.
TEST(LogMacros, ArgumentsOfFilteredLinesAreNotEvaluated) {
  testing::LogCapture capture("info");
  int evaluated = 0;
  auto expensive = [&] {
    ++evaluated;
    return std::string("x");
  };
  TZ_DEBUG("tarvo_rozu::gui", "{}", expensive());
  // The two placeholders take "x" and 7; the trailing kv becomes a field of the record and does
  // not appear in the message.
  TZ_INFO("tarvo_rozu::gui", "value {} and {}", expensive(), 7, log::kv("error", "e"));
  EXPECT_EQ(evaluated, 1);
  const auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "value x and 7");
  EXPECT_EQ(testing::LogCapture::field(records[0], "error"), "e");
}

}  // namespace
}  // namespace tarvo
