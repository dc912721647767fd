/*
 * Pins the conversion between the editable text form of the configuration and the Config record,
 * with the hotkey parser and Unicode helpers it leans on. Most tests that convert back start from
 * filled_draft, alter a few texts and pass current_config as the base, from which draft_to_config
 * takes what a draft does not carry, such as accounts and colours. Errors are compared as whole
 * texts, so both their wording and the order of the checks are fixed here.
 */
#include "models/config_draft.hpp"

#include <gtest/gtest.h>

#include "base/unicode.hpp"

namespace tarvo {
namespace {

using Mods = std::vector<std::string>;

// The base record. Its accounts is 6 where the built-in default has 8, and its colour map is not
// empty, so a conversion that starts from defaults instead of the base shows up.
Config current_config() {
  Config c;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  c.accounts = 6;
  c.character_colors = {{"Al", 4}};
  c.x = 1;
  c.y = 2;
  return c;
}

// The three texts use ALT alone where the base uses ALT and SHIFT, so a result tells whether its
// hotkeys came from the draft or the base. The other fields keep their initial values.
ConfigDraft filled_draft() {
  ConfigDraft d;
  d.next_hotkey_text = "ALT+1";
  d.back_hotkey_text = "ALT+2";
  d.exit_hotkey_text = "ALT+3";
  return d;
}

// Of the two NextWindow bindings the draft shows "F5", the first. The action without a binding and
// the unset y both become empty text, and "ctrl" and "c" are joined without changing their case.
TEST(DraftFromConfig, ShowsFirstBindingPerActionOrderAndPosition) {
  Config c;
  c.hot_keys = {{"F5", {}, HotkeyAction::NextWindow},
                {"1", {"SHIFT", "ALT"}, HotkeyAction::NextWindow},
                {"c", {"ctrl"}, HotkeyAction::Exit}};
  c.rozu_order = {"A", "B"};
  c.x = -20;
  const ConfigDraft d = draft_from_config(c);
  EXPECT_EQ(d.next_hotkey_text, "F5");
  EXPECT_EQ(d.back_hotkey_text, "");
  EXPECT_EQ(d.exit_hotkey_text, "ctrl+c");
  EXPECT_EQ(d.rozu_order_text, "A, B");
  EXPECT_EQ(d.x_text, "-20");
  EXPECT_EQ(d.y_text, "");
}

// Equality can hold because the base has one upper-case binding per action: neither showing just
// the first binding nor upper-casing on the way back alters it.
TEST(DraftToConfig, RoundTripKeepsTheConfiguration) {
  const Config c = current_config();
  EXPECT_EQ(draft_to_config(draft_from_config(c), c).value(), c);
}

TEST(DraftToConfig, OrderTextDropsEmptyPieces) {
  ConfigDraft d = filled_draft();
  // Split at the commas this gives " A ", "", " B" with a no-break space, and a tab; trimming by
  // Unicode white space leaves A and B, and the pieces left empty go.
  d.rozu_order_text = " A ,, B\u00A0,\t";
  EXPECT_EQ(draft_to_config(d, current_config())->rozu_order, (std::vector<std::string>{"A", "B"}));
}

TEST(DraftToConfig, PositionTexts) {
  // Blank text means no position, which differs from 0. The lowest value is written as a
  // subtraction because 2147483648 does not fit an int before the minus applies.
  const std::vector<std::pair<std::string, std::optional<std::int32_t>>> good = {
      {"+15", 15}, {"-0", 0}, {"  ", std::nullopt}, {"", std::nullopt}, {" 42 ", 42},
      {"2147483647", 2147483647}, {"-2147483648", -2147483647 - 1}, {"0007", 7}};
  for (const auto& [text, value] : good) {
    ConfigDraft d = filled_draft();
    d.x_text = text;
    d.y_text = text;
    auto c = draft_to_config(d, current_config());
    ASSERT_TRUE(c) << text;
    EXPECT_EQ(c->x, value) << text;
    EXPECT_EQ(c->y, value) << text;
  }
  // Includes the first value past either end of the 32-bit range and a full-width digit, which
  // does not count as a digit.
  for (const std::string bad : {"15.0", "+", "-", "2147483648", "-2147483649", "1 5", "++1", "x", "１"}) {
    ConfigDraft d = filled_draft();
    d.x_text = bad;
    EXPECT_EQ(draft_to_config(d, current_config()).error(), "X inválido") << bad;
    // X is checked before Y, so it must be valid again for the Y error to appear.
    d.x_text = "";
    d.y_text = bad;
    EXPECT_EQ(draft_to_config(d, current_config()).error(), "Y inválido") << bad;
  }
  ConfigDraft both = filled_draft();
  both.x_text = "abc";
  both.y_text = "def";
  both.next_hotkey_text = "ALT+";
  EXPECT_EQ(draft_to_config(both, current_config()).error(), "X inválido");
}

TEST(DraftToConfig, HotkeyTextsBuildTheList) {
  ConfigDraft d = filled_draft();
  // One blank text drops that action's binding, since the others are filled: the list shrinks to
  // NextWindow and Exit.
  d.back_hotkey_text = "  ";
  auto c = draft_to_config(d, current_config());
  ASSERT_TRUE(c);
  ASSERT_EQ(c->hot_keys.size(), 2u);
  EXPECT_EQ(c->hot_keys[0], (HotKey{"1", {"ALT"}, HotkeyAction::NextWindow}));
  EXPECT_EQ(c->hot_keys[1], (HotKey{"3", {"ALT"}, HotkeyAction::Exit}));
  EXPECT_EQ(c->accounts, 6u);
  EXPECT_EQ(c->character_colors, current_config().character_colors);

  // With all three texts blank the base's bindings stay, so the panel cannot leave the program
  // without hotkeys this way.
  d.next_hotkey_text = d.back_hotkey_text = d.exit_hotkey_text = "";
  EXPECT_EQ(draft_to_config(d, current_config())->hot_keys, current_config().hot_keys);

  d.exit_hotkey_text = "WIN+1";
  EXPECT_EQ(draft_to_config(d, current_config()).error(), "Hotkey inválida");
}

struct HotkeyCase {
  std::string text;
  std::string key;  // empty: `error` expected
  Mods modifiers;
  std::string error;
};

TEST(ParseHotkeyText, Table) {
  // The last piece after a plus is the key and those before it are modifiers. Empty modifier
  // pieces are skipped, while order and repeats are kept. White space is trimmed at the ends of
  // the whole text but not around inner pieces, so "ALT+ SHIFT+1" is refused for its " SHIFT".
  const std::vector<HotkeyCase> cases = {
      {"alt+shift+c", "C", {"ALT", "SHIFT"}, ""},
      {"  ALT+SHIFT+1\t", "1", {"ALT", "SHIFT"}, ""},
      {"ALT++1", "1", {"ALT"}, ""},
      {"+1", "1", {}, ""},
      {"1", "1", {}, ""},
      {"ALT+F13", "F13", {"ALT"}, ""},
      {"shift+alt+shift+x", "X", {"SHIFT", "ALT", "SHIFT"}, ""},
      {"Control+1", "1", {"CTRL"}, ""},
      {"ctrl+ß", "SS", {"CTRL"}, ""},  // upper-casing may grow a key
      {"alt+ñ", "Ñ", {"ALT"}, ""},
      {"ALT+Ĳ", "Ĳ", {"ALT"}, ""},
      {"alt+é1", "É1", {"ALT"}, ""},
      {"ALT+/", "/", {"ALT"}, ""},   // one character is accepted whatever it is
      {"ALT+", "", {}, "Tecla inválida"},
      {"ALT+PAGE_UP", "", {}, "Tecla inválida"},
      {"ALT+F 1", "", {}, "Tecla inválida"},
      {"+", "", {}, "Tecla inválida"},
      {"", "", {}, "Hotkey vacía"},
      {" \u3000\n", "", {}, "Hotkey vacía"},
      {"WIN+1", "", {}, "Hotkey inválida"},
      {"SUPER+ALT+1", "", {}, "Hotkey inválida"},
      {"ALT+ SHIFT+1", "", {}, "Hotkey inválida"},
      {"WIN+PAGE_UP", "", {}, "Tecla inválida"},  // the key is checked first
  };
  for (const auto& c : cases) {
    auto parsed = parse_hotkey_text(c.text, HotkeyAction::BackWindow);
    if (c.key.empty()) {
      ASSERT_FALSE(parsed) << c.text;
      EXPECT_EQ(parsed.error(), c.error) << c.text;
    } else {
      ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
      EXPECT_EQ(*parsed, (HotKey{c.key, c.modifiers, HotkeyAction::BackWindow})) << c.text;
    }
  }
}

// Stricter than parse_hotkey_text in places: "ALT+F13" and "ALT++1" parse but fail here. Blank
// text goes the other way, valid here yet refused by the parser.
TEST(IsValidHotkeyText, Table) {
  for (const char* ok : {"ALT+SHIFT+1", "ALT+F12", "1", "", "   ", "ctrl+alt+shift+z", "CONTROL+1", "f10", " alt+a "}) {
    EXPECT_TRUE(is_valid_hotkey_text(ok)) << ok;
  }
  for (const char* bad : {"ALT+F13", "WIN+1", "ALT++1", "ALT+", "ALT+ENTER", "F0", "F1F", "ALT+é", "1+ALT", "ALT+1+"}) {
    EXPECT_FALSE(is_valid_hotkey_text(bad)) << bad;
  }
}

TEST(Text, TrimAndUpperCase) {
  EXPECT_EQ(text::trim("\u00A0\u2003 a b\t\u3000"), "a b");
  EXPECT_EQ(text::trim("\u200B"), "\u200B");  // zero width space is not white space
  // "ß" becomes two letters, so the result can be longer than its input.
  EXPECT_EQ(text::to_upper("straße ñandú œuvre ǆ ǳ ıi ÿ"), "STRASSE ÑANDÚ ŒUVRE Ǆ Ǳ II Ÿ");
  EXPECT_EQ(text::to_upper("ελληνικά кириллица"), "ΕΛΛΗΝΙΚΆ КИРИЛЛИЦА");
  // A byte that is not UTF-8 passes through unchanged and its neighbours are still converted. The
  // literal is split because "b" would otherwise be read as part of the hex escape.
  EXPECT_EQ(text::to_upper("a\xFF" "b"), "A\xFF" "B");
}

}  // namespace
}  // namespace tarvo
