// The options in config.json and in the settings draft: how they are read
// (a bad value turns off only itself), written (only when set), and the rule
// that a key serves one binding.
#include "models/options.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/config.hpp"
#include "models/config_draft.hpp"
#include "support/default_config.hpp"

namespace tarvo {
namespace {

using ::testing::ElementsAre;

// The error of a result, or "" when it succeeded.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
  return result ? std::string() : result.error();
}
using ::testing::HasSubstr;

// The default file's keys, then `options` (each line ends with a comma but the last).
std::string options_file(std::string_view options) {
  std::string text = R"({
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": [],
  "accounts": 8)";
  // The comma goes in only when options follow, because JSON allows none after the last member.
  if (!options.empty()) {
    text += ",\n";
    text += options;
  }
  text += "\n}";
  return text;
}

// Both keys are set and written in upper case, so this group can stand as the expected value for
// parsed files and for the panel's text alike.
const CycleGroup kHealers{"Healers", {"Kiwi", "Lime"}, "CTRL+1", "CTRL+2"};

// ------------------------------------------------------------ reading

TEST(OptionsInTheFile, GoodValuesAreRead) {
  // An unknown key at the top level and an unknown member of a group both pass without a warning.
  // The hotkey text stays as typed: "alt+f2" is checked but not upper-cased when the file is read.
  std::vector<std::string> warnings;
  const auto parsed = parse_config(options_file(R"(  "hotkeys_only_in_game": true,
  "character_hotkeys": {"Kiwi": "ALT+F1", "Lime": "alt+f2"},
  "cycle_groups": [{"name": "Healers", "members": ["Kiwi", "Lime"], "next": "CTRL+1", "back": "CTRL+2", "note": 1}],
  "restore_minimized": true,
  "future_option": {"anything": [1, 2]})"),
                                   &warnings);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(parsed->hotkeys_only_in_game);
  EXPECT_TRUE(parsed->restore_minimized);
  EXPECT_THAT(parsed->character_hotkeys,
              ElementsAre(CharacterHotkey{"Kiwi", "ALT+F1"}, CharacterHotkey{"Lime", "alt+f2"}));
  EXPECT_THAT(parsed->cycle_groups, ElementsAre(kHealers));
}

// Each row: the option text, what the configuration keeps of the options, and
// the warning (with its position) the bad part gives. The file never counts
// as corrupted.
TEST(OptionsInTheFile, ABadValueTurnsOffOnlyItself) {
  // There is no field for restore_minimized; the loop below derives its expected value from the
  // option text itself.
  struct Case {
    const char* options;
    bool only_in_game;
    std::vector<CharacterHotkey> characters;
    std::vector<CycleGroup> groups;
    const char* warning;  // one per line
  };
  // The binding that survives in the rows where a later entry is bad, repeated or in conflict.
  const CharacterHotkey kiwi{"Kiwi", "ALT+F1"};
  // Columns count from 1 and include the two leading spaces. A bad text is reported at its closing
  // quote: in the first row the key fills columns 3 to 24 and "yes" fills 27 to 31, hence column
  // 31. A wrong container is reported at its opening bracket, a group with no members or no name
  // at its closing brace, and a group that loses a key to a conflict at its opening brace.
  // Changing where the parser takes its position changes these numbers.
  const std::vector<Case> cases = {
      {R"(  "hotkeys_only_in_game": "yes")", false, {}, {},
       "invalid type for \"hotkeys_only_in_game\": expected a boolean, found a string (the option is off) at line 9, column 31"},
      {R"(  "hotkeys_only_in_game": 1, "restore_minimized": true, "restore_minimized": null)", false, {}, {},
       "invalid type for \"hotkeys_only_in_game\": expected a boolean, found a number (the option is off) at line 9, column 27\n"
       "duplicate key \"restore_minimized\" (the later one is ignored) at line 9, column 75"},
      {R"(  "hotkeys_only_in_game": true, "hotkeys_only_in_game": false)", true, {}, {},
       "duplicate key \"hotkeys_only_in_game\" (the later one is ignored) at line 9, column 54"},
      {R"(  "character_hotkeys": ["Kiwi", "ALT+F1"])", false, {}, {},
       "invalid type for \"character_hotkeys\": expected an object, found an array (the key is ignored) at line 9, column 24"},
      {R"(  "character_hotkeys": {"Kiwi": "ALT+F1", "Lime": "ALT+ENTER", "Fig": 3})", false, {kiwi}, {},
       "invalid value for a \"character_hotkeys\" entry: expected a hotkey text, found \"ALT+ENTER\" (the entry is dropped) at line 9, column 61\n"
       "invalid type for a \"character_hotkeys\" entry: expected a hotkey text, found a number (the entry is dropped) at line 9, column 71"},
      {R"(  "character_hotkeys": {"Kiwi": "ALT+F1", "Kiwi": "ALT+F2"})", false, {kiwi}, {},
       "duplicate character in \"character_hotkeys\" (the later one is ignored) at line 9, column 48"},
      {R"(  "cycle_groups": {"name": "Healers"})", false, {}, {},
       "invalid type for \"cycle_groups\": expected an array, found an object (the key is ignored) at line 9, column 19"},
      {R"(  "cycle_groups": [1, {"name": "Healers", "members": ["Kiwi", "Lime"], "next": "CTRL+1", "back": "CTRL+2"}])",
       false, {}, {kHealers},
       "invalid type for a \"cycle_groups\" entry: expected an object, found a number (the entry is dropped) at line 9, column 20"},
      {R"(  "cycle_groups": [{"name": "Healers", "members": ["Kiwi", {"x": 1}], "next": "CTRL+1", "back": ""}])", false,
       {}, {},
       "invalid type for an entry of \"members\" of a cycle_groups entry: expected a non-empty text, found an object (the entry is dropped) at line 9, column 60"},
      {R"(  "cycle_groups": [{"name": "Healers", "members": [], "next": "CTRL+1", "back": "CTRL+2"}])", false, {}, {},
       "no members in a cycle_groups entry (the entry is dropped) at line 9, column 89"},
      {R"(  "cycle_groups": [{"members": ["Kiwi"], "next": "", "back": ""}])", false, {}, {},
       "missing member \"name\" in a cycle_groups entry (the entry is dropped) at line 9, column 64"},
      {R"(  "cycle_groups": [{"name": "Healers", "members": ["Kiwi"], "next": "CTRL+ESC", "back": ""}])", false, {},
       {}, "invalid value for \"next\" of a cycle_groups entry: expected a hotkey text, found \"CTRL+ESC\" (the entry is dropped) at line 9, column 78"},
      // A key bound twice: the later binding goes, the three hotkeys keep theirs.
      {R"(  "character_hotkeys": {"Kiwi": "ALT+F1", "Lime": "shift+alt+1"})", false, {kiwi}, {},
       "hotkey SHIFT+ALT+1 of a character_hotkeys entry is already used by hot_keys NextWindow (the later binding is dropped) at line 9, column 63"},
      {R"(  "cycle_groups": [{"name": "Healers", "members": ["Kiwi"], "next": "ALT+F1", "back": "CTRL+2"}],
  "character_hotkeys": {"Kiwi": "ALT+F1"})", false, {kiwi}, {{"Healers", {"Kiwi"}, "", "CTRL+2"}},
       "hotkey ALT+F1 of the next key of a cycle_groups entry is already used by a character_hotkeys entry (the later binding is dropped) at line 9, column 20"},
  };
  // In the last row the group stands first in the file, yet the character keeps ALT+F1: conflicts
  // are settled in the order hot_keys, characters, groups, not in file order. The group loses only
  // its next key and stays with CTRL+2.
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const auto parsed = parse_config(options_file(c.options), &warnings);
    ASSERT_TRUE(parsed) << c.options << ": " << parsed.error();
    EXPECT_EQ(parsed->hotkeys_only_in_game, c.only_in_game) << c.options;
    // Only the row with the repeated key contains this text. Its first value, true, wins, and the
    // null after it gives a duplicate warning but no type warning, so the later value is not
    // judged at all.
    EXPECT_EQ(parsed->restore_minimized, std::string_view(c.options).find("restore_minimized\": true") != std::string_view::npos) << c.options;
    EXPECT_EQ(parsed->character_hotkeys, c.characters) << c.options;
    EXPECT_EQ(parsed->cycle_groups, c.groups) << c.options;
    // Whatever happens to an option, the three hotkeys must come out exactly as in the default
    // record.
    EXPECT_EQ(parsed->hot_keys, testing::default_config_record().hot_keys) << c.options;
    std::string joined;
    // Joining the warnings into one text makes the comparison cover their number and order as well
    // as their wording.
    for (const std::string& w : warnings) joined += (joined.empty() ? "" : "\n") + w;
    EXPECT_EQ(joined, c.warning) << c.options;
  }
}

// The options of a bar that steps aside, and the attention marks: read when
// good, each turned off alone (with its warning and position) when bad.
TEST(OptionsInTheFile, TheBarThatStepsAside) {
  // The last three fields have the defaults of a file without those options: marks and focus off,
  // tray icon on. Rows about other options leave them out and so also check that nothing turned
  // them on or off.
  struct Case {
    const char* options;
    bool hide;
    std::string toggle;
    bool minimize;
    std::vector<std::string> never;
    const char* warning;
    bool marks = false;
    bool focus = false;
    bool tray = true;
  };
  // One bad name in never_minimize costs only that name: "Kiwi", "", 3, "Lime" leaves Kiwi and
  // Lime with two warnings. In the members of a cycle group the same kind of mistake drops the
  // whole group. A duplicate key is reported at the closing quote of its second name, which is
  // column 44 for attention_marks.
  const std::vector<Case> cases = {
      {R"(  "hide_when_not_in_game": true, "toggle_bar_hotkey": "CTRL+F12", "minimize_inactive": true,
  "never_minimize": ["Kiwi", "Lime"])", true, "CTRL+F12", true, {"Kiwi", "Lime"}, ""},
      {R"(  "hide_when_not_in_game": "yes", "minimize_inactive": 1)", false, "", false, {},
       "invalid type for \"hide_when_not_in_game\": expected a boolean, found a string (the option is off) at line 9, column 32\n"
       "invalid type for \"minimize_inactive\": expected a boolean, found a number (the option is off) at line 9, column 56"},
      {R"(  "toggle_bar_hotkey": "CTRL+ESC", "minimize_inactive": true)", false, "", true, {},
       "invalid value for \"toggle_bar_hotkey\": expected a hotkey text, found \"CTRL+ESC\" (the option is off) at line 9, column 33"},
      {R"(  "toggle_bar_hotkey": ["CTRL+F12"])", false, "", false, {},
       "invalid type for \"toggle_bar_hotkey\": expected a hotkey text, found an array (the option is off) at line 9, column 24"},
      {R"(  "never_minimize": "Kiwi")", false, "", false, {},
       "invalid type for \"never_minimize\": expected an array, found a string (the key is ignored) at line 9, column 26"},
      {R"(  "never_minimize": ["Kiwi", "", 3, "Lime"])", false, "", false, {"Kiwi", "Lime"},
       "invalid type for an entry of \"never_minimize\": expected a non-empty text, found an empty text (the entry is dropped) at line 9, column 31\n"
       "invalid type for an entry of \"never_minimize\": expected a non-empty text, found a number (the entry is dropped) at line 9, column 34"},
      // The show/hide key comes last: a key bound before keeps it.
      {R"(  "toggle_bar_hotkey": "alt+shift+c")", false, "", false, {},
       "hotkey ALT+SHIFT+C of toggle_bar_hotkey is already used by hot_keys Exit (the later binding is dropped) at line 9, column 36"},
      {R"(  "attention_marks": true, "focus_on_attention": true)", false, "", false, {}, "", true, true},
      // Bringing forward without the marks is read as it is.
      {R"(  "focus_on_attention": true)", false, "", false, {}, "", false, true},
      {R"(  "attention_marks": "yes", "focus_on_attention": true, "minimize_inactive": true)", false, "", true, {},
       "invalid type for \"attention_marks\": expected a boolean, found a string (the option is off) at line 9, column 26",
       false, true},
      {R"(  "attention_marks": true, "focus_on_attention": 1)", false, "", false, {},
       "invalid type for \"focus_on_attention\": expected a boolean, found a number (the option is off) at line 9, column 50",
       true, false},
      {R"(  "attention_marks": true, "attention_marks": 0)", false, "", false, {},
       "duplicate key \"attention_marks\" (the later one is ignored) at line 9, column 44", true, false},
      // The icon is on unless the file turns it off; a bad value leaves it on.
      {R"(  "tray_icon": false)", false, "", false, {}, "", false, false, false},
      {R"(  "tray_icon": true)", false, "", false, {}, "", false, false, true},
      {R"(  "tray_icon": "no")", false, "", false, {},
       "invalid type for \"tray_icon\": expected a boolean, found a string (the option stays on) at line 9, column 19",
       false, false, true},
  };
  // The options are checked side by side for each row, so a bad value that disturbed its neighbour
  // would show. With "attention_marks": "yes", for example, focus_on_attention and
  // minimize_inactive must still be read as true.
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const auto parsed = parse_config(options_file(c.options), &warnings);
    ASSERT_TRUE(parsed) << c.options << ": " << parsed.error();
    EXPECT_EQ(parsed->hide_when_not_in_game, c.hide) << c.options;
    EXPECT_EQ(parsed->toggle_bar_hotkey, c.toggle) << c.options;
    EXPECT_EQ(parsed->minimize_inactive, c.minimize) << c.options;
    EXPECT_EQ(parsed->never_minimize, c.never) << c.options;
    EXPECT_EQ(parsed->attention_marks, c.marks) << c.options;
    EXPECT_EQ(parsed->focus_on_attention, c.focus) << c.options;
    EXPECT_EQ(parsed->tray_icon, c.tray) << c.options;
    std::string joined;
    for (const std::string& w : warnings) joined += (joined.empty() ? "" : "\n") + w;
    EXPECT_EQ(joined, c.warning) << c.options;
  }
}

// extra_hotkeys: keys with the wider names beside the three hotkeys; a bad
// entry is dropped alone, a key used before goes with its entry.
TEST(OptionsInTheFile, ExtraHotkeys) {
  // Kept entries hold the key text as typed and the action as a name; the names become actions
  // only when hotkey_set_of builds the service's set.
  struct Case {
    const char* options;
    std::vector<ExtraHotkey> kept;
    const char* warning;
  };
  // An entry has a single key, so a conflict removes it whole, whereas a cycle group can go on
  // with its other key. A repeated "keys" member also drops the entry instead of keeping the first
  // value, unlike a repeated option key at the top level. The second row has four faulty entries
  // and gives four warnings, which shows that the parser goes on after each one.
  const std::vector<Case> cases = {
      {R"(  "extra_hotkeys": [{"keys": "MOUSE5", "action": "NextWindow"}, {"keys": "ctrl+f13", "action": "ToggleBar"}])",
       {{"MOUSE5", "NextWindow"}, {"ctrl+f13", "ToggleBar"}}, ""},
      {R"(  "extra_hotkeys": [{"keys": "MOUSE2", "action": "Exit"}, {"keys": "F24", "action": "Jump"}, {"keys": "MOUSE4"}, 7])",
       {},
       "invalid value for \"keys\" of an extra_hotkeys entry: expected a hotkey text, found \"MOUSE2\" (the entry is dropped) at line 9, column 37\n"
       "invalid value for \"action\" of an extra_hotkeys entry: expected NextWindow, BackWindow, Exit or ToggleBar, found \"Jump\" (the entry is dropped) at line 9, column 90\n"
       "missing member \"action\" in an extra_hotkeys entry (the entry is dropped) at line 9, column 111\n"
       "invalid type for an \"extra_hotkeys\" entry: expected an object, found a number (the entry is dropped) at line 9, column 114"},
      {R"(  "extra_hotkeys": [{"keys": "MOUSE4", "action": "BackWindow", "keys": "MOUSE5"}])", {},
       "duplicate key \"keys\" in an extra_hotkeys entry (the entry is dropped) at line 9, column 69"},
      {R"(  "extra_hotkeys": [{"keys": "ALT+SHIFT+2", "action": "NextWindow"}, {"keys": "MOUSE4", "action": "BackWindow"}])",
       {{"MOUSE4", "BackWindow"}},
       "hotkey ALT+SHIFT+2 of an extra_hotkeys entry is already used by hot_keys BackWindow (the later binding is dropped) at line 9, column 21"},
      {R"(  "extra_hotkeys": {"keys": "MOUSE4"})", {},
       "invalid type for \"extra_hotkeys\": expected an array, found an object (the key is ignored) at line 9, column 20"},
  };
  // The warnings are compared as one text here too, in the order of the entries in the file.
  for (const Case& c : cases) {
    std::vector<std::string> warnings;
    const auto parsed = parse_config(options_file(c.options), &warnings);
    ASSERT_TRUE(parsed) << c.options << ": " << parsed.error();
    EXPECT_EQ(parsed->extra_hotkeys, c.kept) << c.options;
    std::string joined;
    for (const std::string& w : warnings) joined += (joined.empty() ? "" : "\n") + w;
    EXPECT_EQ(joined, c.warning) << c.options;
  }

  // Written back as read; the service gets each with its action; the panel's
  // save keeps them and refuses a key of theirs.
  Config config = parse_config(options_file(cases[0].options)).value();
  EXPECT_EQ(parse_config(write_config(config)).value(), config);
  // The first row is used because both its entries are valid: one has a bare mouse button, the
  // other a modifier and a key beyond F12.
  const HotkeySet set = hotkey_set_of(config);
  ASSERT_EQ(set.options.size(), 2u);
  EXPECT_EQ(set.options[0].action, BoundAction(HotkeyAction::NextWindow));
  // The flag is needed here: MOUSE5 belongs to the wider names, and without it registration_of
  // would return an empty optional.
  EXPECT_EQ(registration_of(set.options[0].hotkey, true)->virtual_key, kVkSideButton2);
  EXPECT_EQ(set.options[1].action, BoundAction(ToggleBar{}));
  ConfigDraft draft = draft_from_config(config);
  EXPECT_EQ(draft_to_config(draft, config)->extra_hotkeys, config.extra_hotkeys);
  // The character now claims the key of the first extra entry. The message names the character
  // first and the extra hotkey second, so extra hotkeys come after the characters in the order of
  // uses.
  set_character_hotkey_text(draft, "Kiwi", "MOUSE5");
  EXPECT_EQ(error_of(draft_to_config(draft, config)), "Hotkey repetida MOUSE5: Kiwi y extra NextWindow");
}

TEST(OptionsInTheFile, TheOtherKeysStayStrict) {
  // A problem outside the options still makes the file unreadable.
  EXPECT_FALSE(parse_config(options_file(R"(  "hotkeys_only_in_game": true, "accounts": 3)")));
  // An unknown key is accepted when it holds whole numbers, as future_option shows above; here the
  // fraction makes the whole file fail. The line before it fails for another reason: the fixed
  // part already has "accounts", and a repeated key outside the options is an error, not a
  // warning.
  EXPECT_FALSE(parse_config(options_file(R"(  "character_hotkeys": {}, "x": 1.5)")));
}

// ------------------------------------------------------------ writing

TEST(OptionsInTheFile, WrittenOnlyWhenSetAfterTheOtherKeys) {
  Config c = testing::default_config_record();
  const std::string plain = write_config(c);
  EXPECT_EQ(plain.find("hotkeys_only_in_game"), std::string::npos);
  EXPECT_EQ(plain.find("cycle_groups"), std::string::npos);
  // Without options, character_colors is the last member and has no comma after it. The options
  // are appended behind it, so a file that uses none of them keeps its old form.
  EXPECT_TRUE(plain.ends_with("\"character_colors\": {}\n}"));

  // From here on each option gets a value other than its default, since a default value would not
  // be written. For the tray icon that value is false.
  c.hotkeys_only_in_game = true;
  c.character_hotkeys = {{"Lime", "ALT+F2"}, {"Kiwi", "ALT+F1"}};  // kept in this order
  c.cycle_groups = {kHealers, {"Tanks", {"Fig"}, "CTRL+3", ""}};
  c.restore_minimized = true;
  c.hide_when_not_in_game = true;
  c.toggle_bar_hotkey = "CTRL+F12";
  c.minimize_inactive = true;
  c.never_minimize = {"Kiwi"};
  c.attention_marks = true;
  c.focus_on_attention = true;
  c.tray_icon = false;
  const std::string text = write_config(c);
  // Covers the join between the old keys and the options: character_colors now needs a comma, and
  // the characters appear in list order, Lime before Kiwi, not sorted.
  EXPECT_THAT(text, HasSubstr(R"("character_colors": {},
  "hotkeys_only_in_game": true,
  "character_hotkeys": {
    "Lime": "ALT+F2",
    "Kiwi": "ALT+F1"
  },
  "cycle_groups": [)"));
  // Covers the rest up to the closing brace, so it fails if the order changes, if another key is
  // written after tray_icon, or if a comma follows the last member.
  EXPECT_THAT(text, HasSubstr(R"("restore_minimized": true,
  "hide_when_not_in_game": true,
  "toggle_bar_hotkey": "CTRL+F12",
  "minimize_inactive": true,
  "never_minimize": [
    "Kiwi"
  ],
  "attention_marks": true,
  "focus_on_attention": true,
  "tray_icon": false
})"));

  std::vector<std::string> warnings;
  // The whole record is compared, which includes the order of the characters and the empty back
  // key of Tanks.
  EXPECT_EQ(parse_config(text, &warnings).value(), c);
  EXPECT_TRUE(warnings.empty());
  // Keys missing from the file must read back as the defaults, the tray icon being on among them.
  EXPECT_EQ(parse_config(plain).value(), testing::default_config_record());
}

// ------------------------------------------------------------ one key, one use

TEST(OneKeyOneUse, ConflictsNameTheKeyAndBothUses) {
  // The two defaulted fields let most rows give only characters and groups. A null back leaves the
  // draft's own text alone, while an empty toggle means that there is no show/hide key.
  struct Case {
    const char* what;
    std::vector<CharacterHotkey> characters;
    std::vector<CycleGroup> groups;
    const char* message;  // of the settings draft; empty: no conflict
    const char* back = nullptr;  // the Back hotkey's text, when not the default
    const char* toggle = "";     // the show/hide key's text
  };
  // The uses are named in a fixed order: Next, Back, Exit, characters, groups, then the show/hide
  // key. Two keys are equal when the modifier set and the key agree, however they are written, but
  // the message shows the later binding's spelling in upper case. With Next on ALT+SHIFT+1 and
  // Back typed as " shift+alt+1", it therefore reads SHIFT+ALT+1.
  const std::vector<Case> cases = {
      {"distinct keys", {{"Kiwi", "ALT+F1"}}, {kHealers}, ""},
      {"a character on Next", {{"Kiwi", "ALT+SHIFT+1"}}, {}, "Hotkey repetida ALT+SHIFT+1: Next y Kiwi"},
      {"modifier order and case do not matter", {{"Kiwi", "CTRL+ALT+F1"}, {"Lime", "alt+ctrl+f1"}}, {},
       "Hotkey repetida ALT+CTRL+F1: Kiwi y Lime"},
      {"two characters", {{"Kiwi", "ALT+F1"}, {"Lime", "alt+F1"}}, {}, "Hotkey repetida ALT+F1: Kiwi y Lime"},
      {"a group on a character", {{"Kiwi", "CTRL+2"}}, {kHealers}, "Hotkey repetida CTRL+2: Kiwi y Healers (anterior)"},
      {"a group's own two keys", {}, {{"Healers", {"Kiwi"}, "CTRL+1", "CTRL+1"}},
       "Hotkey repetida CTRL+1: Healers (siguiente) y Healers (anterior)"},
      {"Exit and a group", {}, {{"Healers", {"Kiwi"}, "ALT+SHIFT+C", ""}}, "Hotkey repetida ALT+SHIFT+C: Exit y Healers (siguiente)"},
      {"Back on Next's key", {}, {}, "Hotkey repetida ALT+SHIFT+1: Next y Back", "ALT+SHIFT+1"},
      {"Back on Next's key, written otherwise", {}, {}, "Hotkey repetida SHIFT+ALT+1: Next y Back", " shift+alt+1"},
      {"Back on Exit's key", {}, {}, "Hotkey repetida ALT+SHIFT+C: Back y Exit", "alt+shift+c"},
      {"the show/hide key on a character's", {{"Kiwi", "CTRL+F12"}}, {}, "Hotkey repetida CTRL+F12: Kiwi y Mostrar/ocultar barra",
       nullptr, "ctrl+f12"},
      {"the show/hide key on Next's", {}, {}, "Hotkey repetida ALT+SHIFT+1: Next y Mostrar/ocultar barra", nullptr,
       "ALT+SHIFT+1"},
  };
  for (const Case& c : cases) {
    ConfigDraft draft = draft_from_config(testing::default_config_record());
    // The rows go in through the same setter the panel's texts use, in table order, and that order
    // decides which character is named first.
    for (const CharacterHotkey& row : c.characters) set_character_hotkey_text(draft, row.name, row.key);
    // The draft holds the groups as text, so they are written out here and parsed again by
    // draft_to_config.
    draft.cycle_groups_text = groups_text(c.groups);
    if (c.back != nullptr) draft.back_hotkey_text = c.back;
    draft.toggle_bar_text = c.toggle;
    // draft_conflict and draft_to_config must agree: the first reports that there is a clash, the
    // second refuses the draft with the message.
    EXPECT_EQ(draft_conflict(draft).has_value(), !std::string_view(c.message).empty()) << c.what;
    const auto config = draft_to_config(draft, testing::default_config_record());
    if (std::string_view(c.message).empty()) {
      EXPECT_TRUE(config) << c.what << ": " << config.error();
    } else {
      EXPECT_EQ(error_of(config), c.message) << c.what;
    }
  }
}

// The conflict rule for a configuration skips pairs within the three hotkeys, so a file with such
// a pair still loads with all of them. The settings draft is stricter: the table above shows it
// refusing Back on Next's key.
TEST(OneKeyOneUse, TwoOfTheThreeHotkeysOnOneKeyStayAsTheyWere) {
  Config c = testing::default_config_record();
  c.hot_keys[1].key = "1";  // Back on Next's key: the second registration fails, as always
  EXPECT_FALSE(first_conflict(c));
  EXPECT_TRUE(drop_conflicts(c).empty());
  EXPECT_EQ(c.hot_keys.size(), 3u);
}

TEST(OneKeyOneUse, DroppingKeepsTheEarlierBindingsAndReportsIndicesBeforeTheDrop) {
  Config c = testing::default_config_record();
  // Traced in order of use: Kiwi takes ALT+F1; Lime loses ALT+SHIFT+2 to Back; Fig loses ALT+F1 to
  // Kiwi; Plum takes ALT+F3; the group then loses its next key to Plum and keeps ALT+F4. That
  // makes three drops.
  c.character_hotkeys = {{"Kiwi", "ALT+F1"}, {"Lime", "ALT+SHIFT+2"}, {"Fig", "ALT+F1"}, {"Plum", "ALT+F3"}};
  c.cycle_groups = {{"Healers", {"Kiwi"}, "ALT+F3", "ALT+F4"}};
  const std::vector<HotkeyConflict> dropped = drop_conflicts(c);
  ASSERT_EQ(dropped.size(), 3u);
  // Index 1 is Lime's place in the original list.
  EXPECT_EQ(dropped[0].second.index, 1u);
  EXPECT_EQ(use_log_label(dropped[0].first), "hot_keys BackWindow");
  // Fig is still 2 although Lime, before it, is dropped too. The indices must refer to the list as
  // it was read, because that is the list the positions in the warnings belong to.
  EXPECT_EQ(dropped[1].second.index, 2u);
  EXPECT_EQ(dropped[1].first.owner, "Kiwi");
  EXPECT_EQ(dropped[2].second.kind, UseKind::GroupNext);
  // A character entry has nothing left without its key and is removed, while the group below stays
  // with an empty next key.
  EXPECT_EQ(c.character_hotkeys, (std::vector<CharacterHotkey>{{"Kiwi", "ALT+F1"}, {"Plum", "ALT+F3"}}));
  EXPECT_EQ(c.cycle_groups, (std::vector<CycleGroup>{{"Healers", {"Kiwi"}, "", "ALT+F4"}}));
}

TEST(OneKeyOneUse, TheServiceGetsEveryBindingWithItsAction) {
  Config c = testing::default_config_record();
  c.hotkeys_only_in_game = true;
  c.character_hotkeys = {{"Kiwi", "alt+f1"}};
  // The empty back key must not become a binding, so one character and one group give two options
  // and not three.
  c.cycle_groups = {{"Healers", {"Kiwi", "Lime"}, "CTRL+1", ""}};
  const HotkeySet set = hotkey_set_of(c);
  EXPECT_EQ(set.hot_keys, c.hot_keys);
  EXPECT_TRUE(set.only_in_game);
  ASSERT_EQ(set.options.size(), 2u);
  EXPECT_EQ(hotkey_text(set.options[0].hotkey), "ALT+F1");
  EXPECT_EQ(set.options[0].action, BoundAction(FocusCharacter{"Kiwi"}));
  // The step carries the group's members along with its name. The false marks the forward
  // direction, as the name GroupNext below confirms.
  EXPECT_EQ(set.options[1].action, BoundAction(CycleStep{"Healers", {"Kiwi", "Lime"}, false}));
  EXPECT_EQ(bound_action_name(set.options[1].action), "GroupNext");
  // Without options the set is the three hotkeys alone, as the service always had.
  EXPECT_EQ(hotkey_set_of(testing::default_config_record()), HotkeySet{testing::default_config_record().hot_keys});
}

// ------------------------------------------------------------ the panel's texts

TEST(GroupsText, LinesToGroupsAndBack) {
  // A row fills either groups or error; an empty error means that the text must parse.
  struct Case {
    const char* text;
    std::vector<CycleGroup> groups;  // when it parses
    const char* error;               // otherwise
    const char* written;             // groups_text of the groups ("" : the text itself)
  };
  // The second row shows what is tolerated: spaces around the parts, an empty name between two
  // commas, a carriage return, blank lines and lower-case keys. Line numbers in the errors start
  // at 1, so a missing name on the second line reports línea 2. A bad key gives the general hotkey
  // message, without a line.
  const std::vector<Case> cases = {
      {"Healers: Kiwi, Lime = CTRL+1 / CTRL+2", {kHealers}, "", ""},
      {" Healers :Kiwi,, Lime=ctrl+1/ctrl+2 \r\n\n  \nTanks: Fig",
       {kHealers, {"Tanks", {"Fig"}, "", ""}},
       "",
       "Healers: Kiwi, Lime = CTRL+1 / CTRL+2\nTanks: Fig"},
      {"Healers: Kiwi = CTRL+1", {{"Healers", {"Kiwi"}, "CTRL+1", ""}}, "", ""},
      {"Healers: Kiwi = / CTRL+2", {{"Healers", {"Kiwi"}, "", "CTRL+2"}}, "", ""},
      {"", {}, "", ""},
      {"Healers Kiwi", {}, "Grupo inválido (línea 1)", ""},
      {"Healers: Kiwi\n: Kiwi", {}, "Grupo inválido (línea 2)", ""},
      {"Healers: , = CTRL+1", {}, "Grupo inválido (línea 1)", ""},
      {"Healers: Kiwi = CTRL+1 / CTRL+2 / CTRL+3", {}, "Grupo inválido (línea 1)", ""},
      {"Healers: Kiwi = CTRL+ENTER", {}, "Hotkey inválida", ""},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_groups_text(c.text);
    if (std::string_view(c.error).empty()) {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, c.groups) << c.text;
      // An empty written field means the text is already in its normal form and must come back
      // unchanged. A group with only a back key keeps the slash, "= / CTRL+2", since without it
      // the key would be read as the next one.
      EXPECT_EQ(groups_text(*parsed), std::string_view(c.written).empty() ? c.text : c.written) << c.text;
    } else {
      EXPECT_EQ(error_of(parsed), c.error) << c.text;
    }
  }
}

TEST(OptionsInTheDraft, RoundTripAndValidation) {
  // The options differ from their defaults so that one lost on the way through the draft shows in
  // the comparison.
  Config c = testing::default_config_record();
  c.hotkeys_only_in_game = true;
  c.restore_minimized = true;
  c.character_hotkeys = {{"Kiwi", "ALT+F1"}};
  c.cycle_groups = {kHealers};
  c.hide_when_not_in_game = true;
  c.toggle_bar_hotkey = "CTRL+F12";
  c.minimize_inactive = true;
  c.never_minimize = {"Kiwi", "Lime"};
  c.attention_marks = true;
  c.focus_on_attention = true;
  c.tray_icon = false;
  EXPECT_EQ(draft_to_config(draft_from_config(c), c).value(), c);
  EXPECT_EQ(draft_from_config(c).never_minimize_text, "Kiwi, Lime");

  // This one draft is used to the end of the test, so a bad text has to be cleared before the next
  // step; otherwise its error would be reported in place of the expected one.
  ConfigDraft draft = draft_from_config(c);
  set_character_hotkey_text(draft, "Lime", " alt+f2 ");  // a new row, normalised
  set_character_hotkey_text(draft, "Kiwi", "");          // an emptied row drops the key
  // The draft gives back exactly what was typed, spaces included. Trimming and upper-casing happen
  // only in draft_to_config, as the next check shows.
  EXPECT_EQ(character_hotkey_text(draft, "Lime"), " alt+f2 ");
  EXPECT_EQ(draft_to_config(draft, c)->character_hotkeys, (std::vector<CharacterHotkey>{{"Lime", "ALT+F2"}}));

  // F24 is the highest function key that the wider names accept, so F25 makes the draft invalid as
  // a whole: the save fails with a message, where the file reader would only drop the entry.
  set_character_hotkey_text(draft, "Fig", "ALT+F25");
  EXPECT_EQ(error_of(draft_to_config(draft, c)), "Hotkey inválida");
  set_character_hotkey_text(draft, "Fig", "");
  draft.cycle_groups_text = "Healers";
  EXPECT_EQ(error_of(draft_to_config(draft, c)), "Grupo inválido (línea 1)");
  draft.cycle_groups_text = "";
  // Empty parts between or after the commas are skipped, so a trailing comma does no harm and two
  // names remain.
  draft.never_minimize_text = " Fig ,, Plum,";
  draft.toggle_bar_text = " ctrl+f11 ";
  EXPECT_EQ(draft_to_config(draft, c)->never_minimize, (std::vector<std::string>{"Fig", "Plum"}));
  EXPECT_EQ(draft_to_config(draft, c)->toggle_bar_hotkey, "CTRL+F11");
  // The other texts are valid by now, so the error can only come from the show/hide key.
  draft.toggle_bar_text = "CTRL+F25";
  EXPECT_EQ(error_of(draft_to_config(draft, c)), "Hotkey inválida");
}

}  // namespace
}  // namespace tarvo
