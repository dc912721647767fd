#include "models/config.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "support/default_config.hpp"
#include "support/log_capture.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using log::Level;

constexpr std::string_view kDefaultSaved = R"({
  "hot_keys": [
    {
      "key": "1",
      "modifiers": [
        "ALT",
        "SHIFT"
      ],
      "action": "NextWindow"
    },
    {
      "key": "2",
      "modifiers": [
        "ALT",
        "SHIFT"
      ],
      "action": "BackWindow"
    },
    {
      "key": "C",
      "modifiers": [
        "ALT",
        "SHIFT"
      ],
      "action": "Exit"
    }
  ],
  "rozu_order": [],
  "accounts": 8,
  "x": null,
  "y": null,
  "character_colors": {}
})";

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void spit(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// ------------------------------------------------------------ text format

TEST(DefaultConfig, IsTheBuiltInTextAndParsesToTheDefaults) {
  EXPECT_EQ(DEFAULT_CONFIG.size(), 460u);
  EXPECT_TRUE(DEFAULT_CONFIG.starts_with("{\n    \"hot_keys\": [\n        {\n            \"key\": \"1\",\n"));
  EXPECT_TRUE(DEFAULT_CONFIG.ends_with("\"y\": null\n}"));
  EXPECT_EQ(DEFAULT_CONFIG.find("character_colors"), std::string_view::npos);
  auto parsed = parse_config(DEFAULT_CONFIG);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, testing::default_config_record());
}

TEST(WriteConfig, TwoSpaceFormWithEveryKeyInFileOrder) {
  EXPECT_EQ(write_config(testing::default_config_record()), kDefaultSaved);

  Config c;
  c.rozu_order = {"Al", "B\"o\\b\n"};
  c.accounts = 4294967295u;
  c.x = -2147483648;
  c.y = 7;
  c.character_colors = {{"Al", 0}, {"Zoë", 255}};
  EXPECT_EQ(write_config(c), R"({
  "hot_keys": [],
  "rozu_order": [
    "Al",
    "B\"o\\b\n"
  ],
  "accounts": 4294967295,
  "x": -2147483648,
  "y": 7,
  "character_colors": {
    "Al": 0,
    "Zoë": 255
  }
})");
  EXPECT_EQ(parse_config(write_config(c)).value(), c);
}

TEST(WriteConfig, TextThatIsNotUtf8CannotBeWritten) {
  Config c = testing::default_config_record();
  c.rozu_order = {"bad \xFF"};
  EXPECT_FALSE(try_write_config(c));
  EXPECT_EQ(write_config(c), "");
}

struct ReadCase {
  const char* name;
  std::string text;
  const char* error;  // nullptr: must load; else a part of the error text
};

// A valid file with `extra` spliced in after "accounts": 2.
std::string file_with(std::string_view extra, std::string_view hotkey_extra = "") {
  return std::string(R"({
  "hot_keys": [ { "key": "1", "modifiers": ["ALT"], "action": "Exit")") +
         std::string(hotkey_extra) + R"( } ],
  "rozu_order": ["Al"],
  "accounts": 2)" + std::string(extra) + "\n}";
}

class ReadConfig : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadConfig, AcceptsOrRefusesWithTheProblemAndItsPosition) {
  const ReadCase& c = GetParam();
  auto parsed = parse_config(c.text);
  if (c.error == nullptr) {
    EXPECT_TRUE(parsed) << parsed.error();
    return;
  }
  ASSERT_FALSE(parsed);
  EXPECT_THAT(parsed.error(), HasSubstr(c.error));
  // std::regex: GoogleTest's own regular expressions on Windows know no brackets.
  EXPECT_TRUE(std::regex_search(parsed.error(), std::regex("line [0-9]+, column [0-9]+"))) << parsed.error();
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReadConfig,
    ::testing::Values(
        ReadCase{"Minimal", file_with(""), nullptr},
        ReadCase{"UnknownKeysOfAnyValue",
                 file_with(R"(, "theme": {"a": [1, 2.5, null, {"b": true}]}, "big": 1e300, "neg": -99999999999999999999)"),
                 nullptr},
        ReadCase{"UnknownHotkeyMember", file_with("", R"(, "note": [1, "x"])"), nullptr},
        ReadCase{"NullPositionAndLimits", file_with(R"(, "x": null, "y": -2147483648, "character_colors": {"A": 0, "B": 255})"),
                 nullptr},
        ReadCase{"TrailingWhiteSpace", file_with("") + " \n\t\r\n", nullptr},
        ReadCase{"MissingAccounts", R"({"hot_keys": [], "rozu_order": []})", "missing key \"accounts\""},
        ReadCase{"MissingHotKeys", R"({"rozu_order": [], "accounts": 1})", "missing key \"hot_keys\""},
        ReadCase{"DuplicateTopKey", file_with(R"(, "accounts": 3)"), "duplicate key \"accounts\""},
        // Unknown keys are skipped whatever they hold, repeats included (a later
        // version may write such values); only the keys the reader uses are refused twice.
        ReadCase{"DuplicateUnknownKey", file_with(R"(, "z": 1, "z": 2)"), nullptr},
        ReadCase{"DuplicateInsideIgnoredValue", file_with(R"(, "z": [{"q": 1, "q": {"r": 0, "r": 0}}])"), nullptr},
        ReadCase{"DuplicateUnknownHotkeyMember", file_with("", R"(, "note": 1, "note": {"a": 1, "a": 2})"), nullptr},
        ReadCase{"DuplicateHotkeyMember", file_with("", R"(, "key": "2")"), "duplicate key \"key\""},
        ReadCase{"DuplicatePositionAfterUnknown", file_with(R"(, "z": {"x": 1}, "x": 1, "x": 2)"), "duplicate key \"x\""},
        ReadCase{"DuplicateColourName", file_with(R"(, "character_colors": {"Al": 1, "Al": 2})"),
                 "duplicate key \"Al\""},
        ReadCase{"AccountsTooBig", R"({"hot_keys": [], "rozu_order": [], "accounts": 4294967296})",
                 "4294967296 is out of range"},
        ReadCase{"AccountsBelowZero", R"({"hot_keys": [], "rozu_order": [], "accounts": -1})", "-1 is out of range"},
        ReadCase{"AccountsFraction", R"({"hot_keys": [], "rozu_order": [], "accounts": 8.0})", "8.0 is not an integer"},
        ReadCase{"AccountsText", R"({"hot_keys": [], "rozu_order": [], "accounts": "8"})",
                 "expected an integer, found a string"},
        ReadCase{"AccountsHuge", R"({"hot_keys": [], "rozu_order": [], "accounts": 99999999999999999999})",
                 "is out of range"},
        // Beyond the range of a double even where the value would be ignored: the reader cannot represent it.
        ReadCase{"NumberOverflow", file_with(R"(, "z": -1e400)"), "number overflow"},
        ReadCase{"XTooBig", file_with(R"(, "x": 2147483648)"), "invalid value for \"x\": 2147483648 is out of range"},
        ReadCase{"XTooSmall", file_with(R"(, "x": -2147483649)"), "-2147483649 is out of range"},
        ReadCase{"YTooBig", file_with(R"(, "y": 2147483648)"), "invalid value for \"y\""},
        ReadCase{"YExponent", file_with(R"(, "y": 1e2)"), "1e2 is not an integer"},
        ReadCase{"ColourTooBig", file_with(R"(, "character_colors": {"Al": 256})"), "256 is out of range (0 to 255)"},
        ReadCase{"ColourNegative", file_with(R"(, "character_colors": {"Al": -1})"), "out of range"},
        ReadCase{"ColoursNull", file_with(R"(, "character_colors": null)"), "found null"},
        ReadCase{"UnknownAction", R"({"hot_keys": [{"key": "1", "modifiers": [], "action": "Quit"}], "rozu_order": [], "accounts": 1})",
                 "unknown action \"Quit\""},
        ReadCase{"HotkeyWithoutAction", R"({"hot_keys": [{"key": "1", "modifiers": []}], "rozu_order": [], "accounts": 1})",
                 "missing member \"action\""},
        ReadCase{"ModifierNotText", R"({"hot_keys": [{"key": "1", "modifiers": [1], "action": "Exit"}], "rozu_order": [], "accounts": 1})",
                 "found a number"},
        ReadCase{"RozuOrderNotList", R"({"hot_keys": [], "rozu_order": "Al", "accounts": 1})", "expected an array"},
        ReadCase{"NotAnObject", "[]", "expected a JSON object"},
        ReadCase{"TrailingGarbage", file_with("") + " x", "expected end of input"},
        ReadCase{"SecondObject", file_with("") + "{}", "expected end of input"},
        ReadCase{"Empty", "", "parse error"},
        ReadCase{"ByteOrderMark", "\xEF\xBB\xBF" + file_with(""), "byte order mark"},
        ReadCase{"NotUtf8", file_with(R"(, "z": "caf)" "\xE9" R"(")"), "invalid UTF-8"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadConfig, ErrorNamesTheExactPosition) {
  const std::string text = "{\n  \"hot_keys\": [],\n  \"rozu_order\": [],\n  \"accounts\": 1,\n  \"accounts\": 2\n}";
  EXPECT_EQ(parse_config(text).error(), "duplicate key \"accounts\" at line 5, column 12");
  EXPECT_EQ(parse_config("{\"x\": 1.5}").error(), "invalid value for \"x\": 1.5 is not an integer at line 1, column 9");
  EXPECT_EQ(parse_config("{\n\"x\": 1}").error(), "missing key \"hot_keys\" at line 2, column 7");
}

TEST(ReadConfig, OptionalKeysDefault) {
  auto parsed = parse_config(R"({"hot_keys": [], "rozu_order": ["A", "B"], "accounts": 3, "x": 100})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->x, 100);
  EXPECT_FALSE(parsed->y);
  EXPECT_TRUE(parsed->character_colors.empty());
  EXPECT_EQ(parsed->rozu_order, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(parsed->accounts, 3u);
}

// ---------------------------------------------------------- file handling
// These tests point the local data folder elsewhere through XDG_DATA_HOME; on
// Windows the known folder serves, and tests/win32/config_test.cpp covers it.
#ifndef _WIN32

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tarvo_config_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_xdg_ = old;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    dir_ = root_ / "tarvo_rozu";
    file_ = dir_ / "config.json";
  }
  void TearDown() override {
    if (old_xdg_) ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write_file(std::string_view text) {
    fs::create_directories(dir_);
    spit(file_, text);
  }
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with("config.json.bak.")) out.push_back(e.path());
    }
    return out;
  }

  fs::path root_, dir_, file_;
  std::optional<std::string> old_xdg_;
  testing::LogCapture logs_;
};

TEST_F(ConfigFiles, ConfigDirUnderLocalDataIsCreated) {
  auto dir = config_dir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, dir_);
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(ConfigFiles, ConfigDirFallsBackToHomeAndFailsWithoutEither) {
  const char* home = std::getenv("HOME");
  const std::optional<std::string> old_home = home ? std::optional<std::string>(home) : std::nullopt;
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(config_dir().value(), root_ / ".local" / "share" / "tarvo_rozu");
  ::unsetenv("HOME");
  auto missing = config_dir();
  if (old_home) ::setenv("HOME", old_home->c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Configuration error: Could not determine local data directory");
}

TEST_F(ConfigFiles, NoFileWritesTheTwoSpaceDefault) {
  EXPECT_EQ(load_config(), testing::default_config_record());
  EXPECT_EQ(slurp(file_), kDefaultSaved);
  EXPECT_TRUE(logs_.records().empty());
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

TEST_F(ConfigFiles, ValidFileLoadsWithoutWritingOrLogging) {
  const std::string text = R"({"hot_keys": [], "rozu_order": ["Al"], "accounts": 3, "x": 100, "extra": [1]})";
  write_file(text);
  Config loaded = load_config();
  EXPECT_EQ(loaded.x, 100);
  EXPECT_FALSE(loaded.y);
  EXPECT_EQ(slurp(file_), text);
  EXPECT_TRUE(logs_.records().empty());

  // The unknown key is dropped at the next save.
  ASSERT_TRUE(save_config(loaded));
  EXPECT_EQ(slurp(file_).find("extra"), std::string::npos);
  EXPECT_EQ(parse_config(slurp(file_)).value(), loaded);
}

struct CorruptCase {
  const char* name;
  std::string text;
};

class CorruptedFile : public ConfigFiles, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptedFile, IsBackedUpAndReplacedByTheDefault) {
  const std::string& text = GetParam().text;
  write_file(text);
  std::optional<ConfigDamage> damage;
  EXPECT_EQ(load_config(&damage), testing::default_config_record());

  const auto records = logs_.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "tarvo_rozu::config");
  EXPECT_THAT(records[0].message, MatchesRegex("Config file corrupted, using defaults: .* at line [0-9]+, column [0-9]+"));

  const auto saved = backups();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_THAT(saved[0].filename().string(), MatchesRegex("config\\.json\\.bak\\.[0-9]+"));
  EXPECT_EQ(slurp(saved[0]), text);
  EXPECT_EQ(records[1].level, Level::Info);
  EXPECT_EQ(records[1].target, "tarvo_rozu::config");
  EXPECT_EQ(records[1].message, "Corrupted config backed up to " + saved[0].string());
  // What the panel tells the player: the position the log names, and the copy.
  ASSERT_TRUE(damage);
  EXPECT_THAT(records[0].message, HasSubstr(fmt::format("line {}, column {}", damage->line, damage->column)));
  EXPECT_GE(damage->line, 1u);
  EXPECT_EQ(damage->backup, saved[0].filename().string());

  EXPECT_EQ(slurp(file_), kDefaultSaved);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CorruptedFile,
    ::testing::Values(CorruptCase{"MissingAccounts", R"({"hot_keys": [], "rozu_order": []})"},
                      CorruptCase{"ColourOutOfRange",
                                  R"({"hot_keys": [], "rozu_order": [], "accounts": 1, "character_colors": {"A": 256}})"},
                      CorruptCase{"ByteOrderMark", "\xEF\xBB\xBF{\"hot_keys\": [], \"rozu_order\": [], \"accounts\": 1}"},
                      // Not UTF-8: kept as a backup too, never overwritten silently.
                      CorruptCase{"NotUtf8", "{\"hot_keys\": [], \"rozu_order\": [\"Jos\xE9\"], \"accounts\": 1}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigFiles, FailedRenameGivesIoAndLeavesTheTemporaryFile) {
  fs::create_directories(file_);  // a directory where the file belongs: the rename must fail
  auto saved = save_config(testing::default_config_record());
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind, AppErrorKind::Io);
  EXPECT_THAT(saved.error().message(), MatchesRegex("IO error: .+"));
  EXPECT_EQ(slurp(dir_ / "config.json.tmp"), kDefaultSaved);
  EXPECT_TRUE(fs::is_directory(file_));
}

TEST_F(ConfigFiles, UnreadableFileIsLeftAloneAndTheDefaultUsed) {
  fs::create_directories(file_);  // opens, but every read fails
  EXPECT_EQ(load_config(), testing::default_config_record());
  const auto records = logs_.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "tarvo_rozu::config");
  EXPECT_EQ(records[0].message,
            "Could not read config file, using defaults and leaving the file as it is: " +
                std::generic_category().message(EISDIR));
  EXPECT_TRUE(fs::is_directory(file_));
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
  EXPECT_TRUE(backups().empty());
}

TEST_F(ConfigFiles, CorruptedFileStaysWhenItsBackupCannotBeWritten) {
  const std::string text = R"({"hot_keys": [], "rozu_order": ["Al"]})";
  write_file(text);
  // A folder in the way of every backup name the next minute can give.
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch()).count();
  for (auto s = now - 1; s <= now + 60; ++s) fs::create_directories(dir_ / ("config.json.bak." + std::to_string(s)));

  std::optional<ConfigDamage> damage;
  EXPECT_EQ(load_config(&damage), testing::default_config_record());
  ASSERT_TRUE(damage);
  EXPECT_EQ(damage->backup, "");  // no copy to name
  const auto records = logs_.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_THAT(records[0].message, HasSubstr("Config file corrupted, using defaults: missing key \"accounts\""));
  EXPECT_EQ(records[1].level, Level::Warn);
  EXPECT_EQ(records[1].message, "Could not back up corrupted config: " + std::generic_category().message(EISDIR));
  EXPECT_EQ(slurp(file_), text);
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

TEST_F(ConfigFiles, OverlappingSavesAlwaysLeaveAValidFile) {
  Config a = testing::default_config_record();
  Config b = testing::default_config_record();
  b.rozu_order = std::vector<std::string>(200, "a long character name to make the write take a while");
  b.x = 5;
  ASSERT_TRUE(save_config(a));

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> bad_reads{0};
  auto saver = [&](const Config& c) {
    for (int i = 0; i < 150; ++i) {
      if (!save_config(c)) ++failures;
    }
  };
  std::thread reader([&] {
    while (!done) {
      auto parsed = parse_config(slurp(file_));
      if (!parsed || (*parsed != a && *parsed != b)) ++bad_reads;
    }
  });
  std::thread t1(saver, std::cref(a));
  std::thread t2(saver, std::cref(b));
  t1.join();
  t2.join();
  done = true;
  reader.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  auto final_config = parse_config(slurp(file_));
  ASSERT_TRUE(final_config);
  EXPECT_TRUE(*final_config == a || *final_config == b);
}

#endif  // !_WIN32

}  // namespace
}  // namespace tarvo
