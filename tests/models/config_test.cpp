/*
 * Checks the configuration's JSON form from text to record and back, then the keeping of unknown
 * keys, then loading and saving on disk. The text tests call parse_config and write_config
 * directly, while the file tests run in a fixture that redirects the data folder to a fresh
 * temporary one and captures the log. The stages share one chain: the built-in text parses to the
 * default record, that record is written as kDefaultSaved, and load_config must leave those same
 * bytes on disk when it falls back to the default and may write.
 */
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

#include <nlohmann/json.hpp>

#include "models/config_draft.hpp"
#include "support/default_config.hpp"
#include "support/log_capture.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using log::Level;

// The exact bytes of a saved default, without a final newline. The writer test and several file
// tests compare against it, so a change of indentation, key order or default value has to be made
// here too. Unlike the built-in text it has "character_colors" and indents by two spaces.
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

// Binary mode keeps line ends as they are on disk. A file that cannot be opened reads as empty
// text, so a comparison with expected content fails in the ordinary way.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The stream closes on return, so the text has left its buffer before a test calls load_config.
void spit(const fs::path& p, std::string_view text) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
}

// ------------------------------------------------------------ text format

TEST(DefaultConfig, IsTheBuiltInTextAndParsesToTheDefaults) {
  // The length and both ends pin the built-in text without repeating it; the start also fixes its
  // four-space indentation.
  EXPECT_EQ(DEFAULT_CONFIG.size(), 460u);
  EXPECT_TRUE(DEFAULT_CONFIG.starts_with("{\n    \"hot_keys\": [\n        {\n            \"key\": \"1\",\n"));
  EXPECT_TRUE(DEFAULT_CONFIG.ends_with("\"y\": null\n}"));
  // The built-in text leaves this key out, so the parser has to supply the empty map that the
  // default record holds.
  EXPECT_EQ(DEFAULT_CONFIG.find("character_colors"), std::string_view::npos);
  auto parsed = parse_config(DEFAULT_CONFIG);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(*parsed, testing::default_config_record());
}

TEST(WriteConfig, TwoSpaceFormWithEveryKeyInFileOrder) {
  EXPECT_EQ(write_config(testing::default_config_record()), kDefaultSaved);

  Config c;
  // Values at the edges: a quote, backslash and newline that need escapes, the largest 32-bit
  // accounts, the smallest x, and colours 0 and 255. The letter ë is written as itself, not as an
  // escape.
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

// The byte 0xFF cannot occur in UTF-8. try_write_config reports the failure, while write_config
// turns it into empty text. A written record has at least its braces, so a caller can take an
// empty result as failure and must not store it.
TEST(WriteConfig, TextThatIsNotUtf8CannotBeWritten) {
  Config c = testing::default_config_record();
  c.rozu_order = {"bad \xFF"};
  EXPECT_FALSE(try_write_config(c));
  EXPECT_EQ(write_config(c), "");
}

// The name becomes part of the test's name, so it has to stay plain letters and digits. The error
// is matched as a part of the message, which leaves the position to the test body.
struct ReadCase {
  const char* name;
  std::string text;
  const char* error;  // nullptr: must load; else a part of the error text
};

// A valid file with `extra` spliced in after "accounts": 2.
std::string file_with(std::string_view extra, std::string_view hotkey_extra = "") {
  // Each insert brings its own leading comma: a first argument of `, "x": 1` gives `"accounts": 2,
  // "x": 1` before the closing brace. The second argument lands inside the hot_keys entry, after
  // its action. With both empty the result is the smallest file these cases accept.
  return std::string(R"({
  "hot_keys": [ { "key": "1", "modifiers": ["ALT"], "action": "Exit")") +
         std::string(hotkey_extra) + R"( } ],
  "rozu_order": ["Al"],
  "accounts": 2)" + std::string(extra) + "\n}";
}

class ReadConfig : public ::testing::TestWithParam<ReadCase> {};

// The table fixes the wording, and the body adds the rule common to the refusals: the message also
// carries a line and a column.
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

// Integers are judged by how they are written as well as by value: 8.0 and 1e2 are refused
// although both are whole numbers, and the message quotes them unchanged. Range cases sit one past
// the limit, such as 4294967296 for accounts, 2147483648 for x and 256 for a colour. Under an
// unknown key, -99999999999999999999 loads because a double can reach it, while -1e400 fails the
// whole file. The lambda at the end turns the name member into the test name.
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
        // An unknown key is refused twice like any other (it is kept, and an object
        // keeps one value per key); inside its value, which is kept as text, anything goes.
        ReadCase{"DuplicateUnknownKey", file_with(R"(, "z": 1, "z": 2)"), "duplicate key \"z\""},
        ReadCase{"DuplicateInsideIgnoredValue", file_with(R"(, "z": [{"q": 1, "q": {"r": 0, "r": 0}}])"), nullptr},
        ReadCase{"DuplicateUnknownHotkeyMember", file_with("", R"(, "note": 1, "note": {"a": 1, "a": 2})"),
                 "duplicate key \"note\""},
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
  // Errors point at the last character read. Two spaces and the ten characters of the quoted name
  // put its closing quote in column 12.
  EXPECT_EQ(parse_config(text).error(), "duplicate key \"accounts\" at line 5, column 12");
  // The number fills columns 7 to 9, and its last digit is reported.
  EXPECT_EQ(parse_config("{\"x\": 1.5}").error(), "invalid value for \"x\": 1.5 is not an integer at line 1, column 9");
  EXPECT_EQ(parse_config("{\n\"x\": 1}").error(), "missing key \"hot_keys\" at line 2, column 7");
}

// Without y and the colours the file still loads, with no value and an empty map. The keys
// hot_keys, rozu_order and accounts have no such fallback.
TEST(ReadConfig, OptionalKeysDefault) {
  auto parsed = parse_config(R"({"hot_keys": [], "rozu_order": ["A", "B"], "accounts": 3, "x": 100})");
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->x, 100);
  EXPECT_FALSE(parsed->y);
  EXPECT_TRUE(parsed->character_colors.empty());
  EXPECT_EQ(parsed->rozu_order, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(parsed->accounts, 3u);
}

// ------------------------------------------------------------ unknown keys

// The names of an object's members in the written text, in their order.
std::vector<std::string> unknown_member_names(std::string_view object) {
  std::vector<std::string> names;
  // The ordered type keeps members as they stand in the text. The plain json type sorts them by
  // name, which would hide a key written in the wrong place.
  const auto parsed = nlohmann::ordered_json::parse(object);
  for (const auto& [name, value] : parsed.items()) names.push_back(name);
  return names;
}

// A key the program does not know stays through every save: where it was,
// with its value as written, whatever that holds.
TEST(UnknownKeys, AreWrittenBackInTheirPlaceWithTheirValuesAsWritten) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<std::string> top;  // the top level's names once saved
    std::vector<std::string> kept;  // texts found in the saved file as they are
  };
  // Expected where the unknown keys sit inside entries, so that the top level gains nothing.
  const std::vector<std::string> known = {"hot_keys", "rozu_order", "accounts", "x", "y", "character_colors"};
  const std::vector<Case> cases = {
      {"first", R"({"Accounts": 3, "hot_keys": [], "rozu_order": [], "accounts": 2})",
       {"Accounts", "hot_keys", "rozu_order", "accounts", "x", "y", "character_colors"}, {R"("Accounts": 3,)"}},
      {"between two known keys", R"({"hot_keys": [], "rozu_order": [], "theme": "dark", "accounts": 2})",
       {"hot_keys", "rozu_order", "theme", "accounts", "x", "y", "character_colors"}, {R"("theme": "dark",)"}},
      {"last, after a key the saved file moves", R"({"accounts": 2, "hot_keys": [], "rozu_order": [], "zz": null})",
       {"hot_keys", "rozu_order", "zz", "accounts", "x", "y", "character_colors"}, {R"("zz": null,)"}},
      {"several in a row", R"({"hot_keys": [], "b": true, "a": false, "rozu_order": [], "accounts": 2})",
       {"hot_keys", "b", "a", "rozu_order", "accounts", "x", "y", "character_colors"}, {R"("b": true,
  "a": false,)"}},
      {"after an option", R"({"hot_keys": [], "rozu_order": [], "accounts": 2, "attention_marks": true, "later": 1})",
       {"hot_keys", "rozu_order", "accounts", "x", "y", "character_colors", "attention_marks", "later"}, {}},
      // Values of every kind, byte for byte: numbers as written (beyond the
      // reach of a double too), nesting, escapes, white space and unicode.
      {"values of every kind",
       "{\"hot_keys\": [], \"rozu_order\": [], \"accounts\": 2,\n"
       "  \"n\": 2.50, \"big\": -99999999999999999999, \"e\": 1E+300,\n"
       "  \"theme\": {\"colors\": [1, {\"deep\": [null, {}]}], \"name\": \"Zo\xC3\xAB \\u2713 \\\"q\\\"\"},\n"
       "  \"list\": [\n    \"a\",\n    []\n  ],\n"
       "  \"Gr\xC3\xB6\xC3\x9F" "e\": {\"x\": 1, \"x\": 2}, \"\\u0041ccounts\": \"\"}",
       {"hot_keys", "rozu_order", "accounts", "n", "big", "e", "theme", "list", "Gr\xC3\xB6\xC3\x9F" "e", "Accounts",
        "x", "y", "character_colors"},
       {R"("n": 2.50,)", R"("big": -99999999999999999999,)", R"("e": 1E+300,)",
        "\"theme\": {\"colors\": [1, {\"deep\": [null, {}]}], \"name\": \"Zo\xC3\xAB \\u2713 \\\"q\\\"\"},",
        "\"list\": [\n    \"a\",\n    []\n  ],", "\"Gr\xC3\xB6\xC3\x9F" "e\": {\"x\": 1, \"x\": 2},", R"("Accounts": "")"}},
      {"inside a hot_keys entry",
       R"({"hot_keys": [{"key": "1", "note": {"a": [1]}, "modifiers": ["ALT"], "action": "NextWindow", "z": 0}],
           "rozu_order": [], "accounts": 2})",
       known, {R"("key": "1",
      "note": {"a": [1]},
      "modifiers": [)", R"("action": "NextWindow",
      "z": 0
    })"}},
      {"inside option entries",
       R"({"hot_keys": [], "rozu_order": [], "accounts": 2,
           "cycle_groups": [{"why": 1, "name": "Healers", "members": ["Kiwi"]}],
           "extra_hotkeys": [{"keys": "MOUSE4", "action": "NextWindow", "mine": "yes"}]})",
       {"hot_keys", "rozu_order", "accounts", "x", "y", "character_colors", "cycle_groups", "extra_hotkeys"},
       {R"({
      "why": 1,
      "name": "Healers",)", R"("action": "NextWindow",
      "mine": "yes"
    })"}},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_config(c.text);
    ASSERT_TRUE(parsed) << c.what << ": " << parsed.error();
    const std::string saved = write_config(*parsed);
    // write_config gives empty text on failure, and parsing that below would throw instead of
    // reporting the case.
    ASSERT_FALSE(saved.empty()) << c.what;
    EXPECT_EQ(unknown_member_names(saved), c.top) << c.what << "\n" << saved;
    for (const std::string& kept : c.kept) EXPECT_THAT(saved, HasSubstr(kept)) << c.what;
    // Read again, the same record; saved again, the same text.
    const auto again = parse_config(saved);
    ASSERT_TRUE(again) << c.what << ": " << again.error();
    EXPECT_EQ(*again, *parsed) << c.what;
    // If the second save differed from the first, an unknown key could move a little further with
    // every save.
    EXPECT_EQ(write_config(*again), saved) << c.what;
  }
}

// Every save keeps them: the panel's (which builds a new record), one that
// turns off the option they followed, one that removes the entry they were in.
TEST(UnknownKeys, SurviveTheSavesThatChangeTheirNeighbours) {
  // Four unknown keys in three kinds of place: "exit_note" in a hotkey entry, "Tray" at the top
  // level, and a "g" in each of two groups that share a name.
  const Config read = parse_config(R"({"hot_keys": [
      {"key": "1", "modifiers": ["ALT"], "action": "NextWindow"},
      {"key": "C", "modifiers": ["ALT"], "action": "Exit", "exit_note": 1}],
    "rozu_order": [], "accounts": 2, "restore_minimized": true, "attention_marks": true, "Tray": false,
    "cycle_groups": [{"name": "Healers", "members": ["Kiwi"], "g": 1}, {"name": "Healers", "members": ["Lime"], "g": 2}]})")
                          .value();
  ASSERT_EQ(read.unknown_keys.size(), 4u);
  // The parts are the name, the value as raw text, the known key it follows, and the entry that
  // holds it. The entry is empty for the top level, as with "Tray" below.
  EXPECT_EQ(read.unknown_keys[0], (UnknownKey{"exit_note", "1", "action", "hot_keys Exit"}));
  EXPECT_EQ(read.unknown_keys[1], (UnknownKey{"Tray", "false", "attention_marks", ""}));
  // Entries with the same label are told apart by a number from the second one on, so each "g" can
  // find its own group again.
  EXPECT_EQ(read.unknown_keys[3].entry, "cycle_groups Healers #2");

  ConfigDraft draft = draft_from_config(read);
  draft.rozu_order_text = "Kiwi";
  draft.attention_marks = false;  // the option "Tray" followed is no longer written
  Config edited = draft_to_config(draft, read).value();
  // Switching the option off does not touch the list. "Tray" still names attention_marks as the
  // key before it, and the place is worked out when the text is written.
  EXPECT_EQ(edited.unknown_keys, read.unknown_keys);
  std::string saved = write_config(edited);
  // With attention_marks gone, "Tray" moves up behind restore_minimized, which came before it in
  // the file that was read.
  EXPECT_THAT(saved, HasSubstr(R"("restore_minimized": true,
  "Tray": false
})"));
  EXPECT_THAT(saved, HasSubstr(R"("action": "Exit",
      "exit_note": 1)"));
  EXPECT_THAT(saved, HasSubstr(R"("g": 1)"));
  EXPECT_THAT(saved, HasSubstr(R"("g": 2)"));

  // The entry goes, and what it held with it.
  draft.exit_hotkey_text = "";
  // The next-window text is still filled, so a blank exit text removes the Exit entry instead of
  // keeping the base's list. "exit_note" goes with that entry, while "Tray" belongs to the top
  // level and stays.
  saved = write_config(draft_to_config(draft, read).value());
  EXPECT_EQ(saved.find("exit_note"), std::string::npos);
  EXPECT_THAT(saved, HasSubstr(R"("Tray": false)"));
}

TEST(UnknownKeys, AreReportedWhereTheyStartWithTheKnownKeyTheyResemble) {
  std::vector<UnknownKeyFound> found;
  std::vector<std::string> warnings;
  // Covers an unknown key in a hotkey entry, two at the top level, one of them with an escaped
  // quote, and two in groups. The second group repeats "x", which makes that entry invalid but not
  // the file.
  const auto parsed = parse_config("{\"hot_keys\": [{\"key\": \"1\", \"Key\": 2, \"modifiers\": [], \"action\": \"Exit\"}],\n"
                                   "  \"rozu_order\": [],\n  \"acounts\": 1, \"a\\\"b\": 0,\n\t\"accounts\": 2,\n"
                                   "  \"cycle_groups\": [{\"name\": \"A\", \"member\": [], \"members\": [\"Kiwi\"]},\n"
                                   "                   {\"name\": \"B\", \"members\": [\"Lime\"], \"x\": 1, \"x\": 2}]}",
                                   &warnings, &found);
  ASSERT_TRUE(parsed) << parsed.error();
  // Positions here are those of the opening quote, unlike in errors, which point at the last
  // character read. The first "x" of group B starts at column 55 and is reported; the second spans
  // columns 63 to 65, and the duplicate warning gives 65. "x" stays in this list although its
  // entry is dropped, so five are found and four are kept.
  EXPECT_EQ(found, (std::vector<UnknownKeyFound>{{"Key", 1, 28, "key"},
                                                  {"acounts", 3, 3, "accounts"},
                                                  {"a\"b", 3, 17, ""},
                                                  {"member", 5, 34, "members"},
                                                  {"x", 6, 55, ""}}));
  // Twice in an option's entry: the entry goes, as with its own keys.
  EXPECT_EQ(warnings, (std::vector<std::string>{
                          "duplicate key \"x\" in a cycle_groups entry (the entry is dropped) at line 6, column 65"}));
  EXPECT_EQ(parsed->cycle_groups.size(), 1u);
  EXPECT_EQ(parsed->unknown_keys.size(), 4u);  // the dropped entry's are gone with it

  struct Case {
    const char* name;
    const char* entry;
    const char* suggestion;
  };
  // A suggestion survives a difference in case, a missing letter or a missing underscore, but
  // "tray" is too far from tray_icon to get one. The entry text selects which names are compared:
  // "keys" in a hot_keys entry suggests "key", and "key" in an extra_hotkeys entry suggests
  // "keys". A trailing "#2" makes no difference.
  const std::vector<Case> cases = {
      {"Accounts", "", "accounts"},          {"ACCOUNTS", "", "accounts"},      {"acount", "", "accounts"},
      {"hotkeys", "", "hot_keys"},           {"rozuorder", "", "rozu_order"},   {"trayicon", "", "tray_icon"},
      {"X", "", "x"},                        {"z", "", ""},                     {"theme", "", ""},
      {"tray", "", ""},                      {"colors", "", ""},                {"keys", "hot_keys Exit", "key"},
      {"Modifier", "hot_keys Exit #2", "modifiers"}, {"nam", "cycle_groups A", "name"},
      {"key", "extra_hotkeys 0", "keys"},   {"Größe", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(closest_known_key(c.name, c.entry), c.suggestion) << c.name;
}

// ---------------------------------------------------------- file handling
// These tests point the local data folder elsewhere through XDG_DATA_HOME; on
// Windows the known folder serves, and tests/win32/config_test.cpp covers it.
#ifndef _WIN32

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
    // literal. A folder of its own keeps one test's files from another's.
    char pattern[] = "/tmp/tarvo_config_test_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
    // The value is copied to a string because the pointer from getenv may no longer hold once
    // setenv has run.
    if (const char* old = std::getenv("XDG_DATA_HOME")) old_xdg_ = old;
    ::setenv("XDG_DATA_HOME", root_.c_str(), 1);
    // The folder is named here but not created, so tests can see whether the code under test makes
    // it.
    dir_ = root_ / "tarvo_rozu";
    file_ = dir_ / "config.json";
  }
  void TearDown() override {
    // A variable that was not set before is removed again, since leaving it set would send later
    // code to the deleted folder.
    if (old_xdg_) ::setenv("XDG_DATA_HOME", old_xdg_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
    // The error_code form reports a failed removal here instead of throwing from the teardown.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  void write_file(std::string_view text) {
    // Needed because nothing has called config_dir yet when a test prepares its file.
    fs::create_directories(dir_);
    spit(file_, text);
  }
  std::vector<fs::path> backups() const {
    std::vector<fs::path> out;
    // The iterator throws if the folder is missing, so call this after the folder has been
    // created. The order of the results is not defined.
    for (const auto& e : fs::directory_iterator(dir_)) {
      if (e.path().filename().string().starts_with("config.json.bak.")) out.push_back(e.path());
    }
    return out;
  }

  fs::path root_, dir_, file_;
  std::optional<std::string> old_xdg_;
  // Lives as long as the fixture, so a test can check that nothing was logged as well as what was.
  testing::LogCapture logs_;
};

TEST_F(ConfigFiles, ConfigDirUnderLocalDataIsCreated) {
  auto dir = config_dir();
  ASSERT_TRUE(dir) << dir.error().message();
  EXPECT_EQ(*dir, dir_);
  // SetUp leaves the folder uncreated, so config_dir must have made it.
  EXPECT_TRUE(fs::is_directory(dir_));
}

TEST_F(ConfigFiles, ConfigDirFallsBackToHomeAndFailsWithoutEither) {
  const char* home = std::getenv("HOME");
  // HOME is not covered by TearDown, so the test keeps its own copy to put back.
  const std::optional<std::string> old_home = home ? std::optional<std::string>(home) : std::nullopt;
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(config_dir().value(), root_ / ".local" / "share" / "tarvo_rozu");
  ::unsetenv("HOME");
  // The result is held until HOME is restored, because a failed assertion would leave the test at
  // once and pass the change on to later tests.
  auto missing = config_dir();
  if (old_home) ::setenv("HOME", old_home->c_str(), 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "Configuration error: Could not determine local data directory");
}

TEST_F(ConfigFiles, NoFileWritesTheTwoSpaceDefault) {
  EXPECT_EQ(load_config(), testing::default_config_record());
  // What reaches the disk is the written form of the record, not the built-in four-space text.
  EXPECT_EQ(slurp(file_), kDefaultSaved);
  // A missing file is the normal first start and gives no warning.
  EXPECT_TRUE(logs_.records().empty());
  // Saving goes through a temporary file that is renamed, so none may remain after a success.
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

TEST_F(ConfigFiles, ValidFileLoadsWithoutWritingOrLogging) {
  const std::string text = R"({"hot_keys": [], "rozu_order": ["Al"], "accounts": 3, "x": 100})";
  write_file(text);
  Config loaded = load_config();
  EXPECT_EQ(loaded.x, 100);
  EXPECT_FALSE(loaded.y);
  // The text lacks y and character_colors and is on one line, so even a save of unchanged values
  // would show here.
  EXPECT_EQ(slurp(file_), text);
  EXPECT_TRUE(logs_.records().empty());
}

TEST_F(ConfigFiles, AnUnknownKeyIsLoggedWithItsPlaceAndKeptBySaves) {
  const std::string text = "{\"hot_keys\": [], \"rozu_order\": [\"Al\"],\n  \"Accounts\": 3,\n  \"accounts\": 3, \"extra\": [1]}";
  write_file(text);
  std::vector<UnknownKeyFound> found;
  // The damage report is left out with a null pointer, and the unknown keys are still collected.
  // Loading alone must not rewrite the file.
  Config loaded = load_config(nullptr, &found);
  EXPECT_EQ(slurp(file_), text);
  EXPECT_EQ(found, (std::vector<UnknownKeyFound>{{"Accounts", 2, 3, "accounts"}, {"extra", 3, 18, ""}}));
  EXPECT_EQ(logs_.count(Level::Warn, "tarvo_rozu::config",
                        "Config key unknown, ignored and kept: \"Accounts\" at line 2, column 3: did you mean \"accounts\"?"),
            1u);
  EXPECT_EQ(logs_.count(Level::Warn, "tarvo_rozu::config",
                        "Config key unknown, ignored and kept: \"extra\" at line 3, column 18"),
            1u);

  loaded.x = 100;  // a save that changes something else
  ASSERT_TRUE(save_config(loaded));
  const std::string saved = slurp(file_);
  // "extra" stays directly behind accounts, and the x that this save adds comes after it.
  EXPECT_THAT(saved, HasSubstr("\"rozu_order\": [\n    \"Al\"\n  ],\n  \"Accounts\": 3,\n  \"accounts\": 3,\n  \"extra\": [1],\n  \"x\": 100,"));
  EXPECT_EQ(load_config(), loaded);
}

struct CorruptCase {
  const char* name;
  std::string text;
};

// ConfigFiles already derives from the test class, so the parameter comes from WithParamInterface;
// TestWithParam would bring in that base a second time.
class CorruptedFile : public ConfigFiles, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptedFile, IsBackedUpAndReplacedByTheDefault) {
  const std::string& text = GetParam().text;
  write_file(text);
  std::optional<ConfigDamage> damage;
  EXPECT_EQ(load_config(&damage), testing::default_config_record());

  const auto records = logs_.records();
  // Exactly one warning about the damage, then one message about the backup.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "tarvo_rozu::config");
  EXPECT_THAT(records[0].message, MatchesRegex("Config file corrupted, using defaults: .* at line [0-9]+, column [0-9]+"));

  const auto saved = backups();
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_THAT(saved[0].filename().string(), MatchesRegex("config\\.json\\.bak\\.[0-9]+"));
  // The copy must equal the damaged text byte for byte, since the file itself is replaced by the
  // default below.
  EXPECT_EQ(slurp(saved[0]), text);
  EXPECT_EQ(records[1].level, Level::Info);
  EXPECT_EQ(records[1].target, "tarvo_rozu::config");
  EXPECT_EQ(records[1].message, "Corrupted config backed up to " + saved[0].string());
  // What the panel tells the player: the position the log names, and the copy.
  ASSERT_TRUE(damage);
  // The position in the damage report has to be the one in the log. The report holds just the
  // backup's file name, where the log has the full path.
  EXPECT_THAT(records[0].message, HasSubstr(fmt::format("line {}, column {}", damage->line, damage->column)));
  EXPECT_GE(damage->line, 1u);
  EXPECT_EQ(damage->backup, saved[0].filename().string());

  EXPECT_EQ(slurp(file_), kDefaultSaved);
}

// Damage includes well-formed JSON that breaks a rule: the first text lacks a required key and the
// second has a colour of 256, one above the limit. None of these is partly loaded; the whole
// default is used.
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
  // The new text is complete in the temporary file before the rename is tried, so a failed rename
  // loses neither the new text nor what stood at the target.
  EXPECT_EQ(slurp(dir_ / "config.json.tmp"), kDefaultSaved);
  EXPECT_TRUE(fs::is_directory(file_));
}

// Failing to read a file says nothing about its content, so it is not treated as damage: there is
// one warning, no backup and no default written over it.
TEST_F(ConfigFiles, UnreadableFileIsLeftAloneAndTheDefaultUsed) {
  fs::create_directories(file_);  // opens, but every read fails
  EXPECT_EQ(load_config(), testing::default_config_record());
  const auto records = logs_.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, Level::Warn);
  EXPECT_EQ(records[0].target, "tarvo_rozu::config");
  // The system's own error text is looked up at run time because its wording depends on the
  // platform.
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
  // Backup names end in the current second, which may advance before load_config runs. Blocking
  // from one second back to sixty ahead makes 62 folders and covers a slow run.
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
  // Without a backup this file is the one copy of the player's settings, so the default is used in
  // memory and not written.
  EXPECT_EQ(slurp(file_), text);
  EXPECT_FALSE(fs::exists(dir_ / "config.json.tmp"));
}

TEST_F(ConfigFiles, OverlappingSavesAlwaysLeaveAValidFile) {
  Config a = testing::default_config_record();
  Config b = testing::default_config_record();
  // Two hundred long names make this file much larger than the other, which gives a partial or
  // mixed write more chance to be seen by the reader.
  b.rozu_order = std::vector<std::string>(200, "a long character name to make the write take a while");
  b.x = 5;
  // The file must exist before the reader starts, since a missing one reads as empty text and
  // would count as a bad read.
  ASSERT_TRUE(save_config(a));

  std::atomic<bool> done{false};
  std::atomic<int> failures{0};
  std::atomic<int> bad_reads{0};
  // Failures are counted in an atomic because both savers share the counter, and are checked after
  // the threads have joined.
  auto saver = [&](const Config& c) {
    for (int i = 0; i < 150; ++i) {
      if (!save_config(c)) ++failures;
    }
  };
  std::thread reader([&] {
    while (!done) {
      auto parsed = parse_config(slurp(file_));
      // A file that parses is not enough: it has to equal one of the two records, so a blend of
      // both counts as bad too.
      if (!parsed || (*parsed != a && *parsed != b)) ++bad_reads;
    }
  });
  // std::thread copies its arguments, and cref passes a reference instead. Both records outlive
  // the threads, which are joined before the test returns.
  std::thread t1(saver, std::cref(a));
  std::thread t2(saver, std::cref(b));
  t1.join();
  t2.join();
  // Set after both savers have finished, so the reader overlaps their whole run; set later than
  // the join of the reader, it would never end the loop.
  done = true;
  reader.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(bad_reads.load(), 0);
  auto final_config = parse_config(slurp(file_));
  ASSERT_TRUE(final_config);
  // Either record may be the last one saved, as the threads run in no fixed order.
  EXPECT_TRUE(*final_config == a || *final_config == b);
}

#endif  // !_WIN32

}  // namespace
}  // namespace tarvo
