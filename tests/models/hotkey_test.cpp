/*
 * Checks the path from a configured hotkey to what gets registered. A key name becomes a
 * virtual-key code and the modifier names become a bit mask; registration_of joins the two, and
 * hotkey_id turns the pair into the registration's id. Key names come in a narrow set for the
 * three hotkeys and a wider one for the options, so the same name can be refused in one place and
 * accepted in the other. The last test covers the action names.
 */
#include "models/hotkey.hpp"

#include <set>

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(VirtualKey, NamesFromTheKeyTable) {
  // An empty optional means the name is refused. The function keys count up from 0x70, so F12 is
  // 0x70 + 11 = 0x7B. Names match as a whole: a leading zero or a stray space is enough to refuse
  // one.
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"0", 0x30}, {"9", 0x39}, {"A", 0x41}, {"c", 0x43}, {"Z", 0x5A},  {"F1", 0x70}, {"f12", 0x7B},
      {"F13", {}}, {"F0", {}},  {"F01", {}}, {"", {}},    {" 1", {}},   {"1 ", {}},   {"SPACE", {}},
      {"-", {}},   {"é", {}},   {"AB", {}},  {"F", 0x46}, {"ı", 0x49},  // dotless i upper-cases to I
  };
  for (const auto& [name, vk] : cases) EXPECT_EQ(virtual_key_of(name), vk) << "key '" << name << "'";
}

// The options' keys add F13-F24 and three mouse buttons, never left or right.
TEST(OptionKey, TheWiderNames) {
  const std::vector<std::pair<std::string, std::optional<std::uint32_t>>> cases = {
      {"1", 0x31},    {"F12", 0x7B},  {"F13", 0x7C},  {"f24", 0x87},   {"F25", {}},     {"F10", 0x79}, {"F013", {}},
      {"MOUSE3", 0x04}, {"mouse4", 0x05}, {"MOUSE5", 0x06}, {"MOUSE1", {}}, {"MOUSE2", {}}, {"MOUSE6", {}}, {"MOUSE", {}},
  };
  for (const auto& [name, vk] : cases) EXPECT_EQ(option_key_of(name), vk) << "key '" << name << "'";
  EXPECT_TRUE(is_mouse_key(*option_key_of("MOUSE4")));
  EXPECT_FALSE(is_mouse_key(*option_key_of("F13")));
  // The three hotkeys keep their own names; an option's binding takes the wider ones.
  const HotKey f13{"F13", {"CTRL"}, HotkeyAction::NextWindow};
  EXPECT_FALSE(registration_of(f13));
  EXPECT_EQ(registration_of(f13, /*option_keys=*/true)->id, hotkey_id(ModControl, 0x7C));
}

TEST(ModifierSet, UpperCasedKnownNamesCountOnce) {
  EXPECT_EQ(modifier_set_of({"alt", "Shift"}), ModAlt | ModShift);
  EXPECT_EQ(modifier_set_of({"CONTROL", "ctrl", "Ctrl"}), ModControl);
  EXPECT_EQ(modifier_set_of({"WIN", "SUPER", ""}), 0u);
  EXPECT_EQ(modifier_set_of({"ALT", "WIN", "ALT"}), ModAlt);
  EXPECT_EQ(modifier_set_of({}), 0u);
}

TEST(Registration, LowerCaseEntryRegistersLikeTheDefaultExit) {
  const auto custom = registration_of({"c", {"alt", "Shift"}, HotkeyAction::Exit});
  const auto standard = registration_of({"C", {"ALT", "SHIFT"}, HotkeyAction::Exit});
  ASSERT_TRUE(custom && standard);
  EXPECT_EQ(custom->id, standard->id);
  EXPECT_EQ(custom->modifiers, ModAlt | ModShift);
  EXPECT_EQ(custom->virtual_key, 0x43u);
  // The no-repeat flag appears only in os_modifiers(); modifiers holds the plain mask, which is
  // why the check above compares without it.
  EXPECT_EQ(custom->os_modifiers(), ModAlt | ModShift | ModNoRepeat);
}

TEST(Registration, BareFunctionKeyAndUnknownKey) {
  const auto f12 = registration_of({"F12", {}, HotkeyAction::NextWindow});
  ASSERT_TRUE(f12);
  EXPECT_EQ(f12->modifiers, 0u);
  EXPECT_EQ(f12->virtual_key, 0x7Bu);
  EXPECT_FALSE(registration_of({"F13", {"ALT"}, HotkeyAction::NextWindow}));
  // Unknown modifiers are ignored: WIN+1 registers as the bare key 1.
  EXPECT_EQ(registration_of({"1", {"WIN"}, HotkeyAction::NextWindow})->id, hotkey_id(0, 0x31));
}

TEST(HotkeyId, SamePairSameIdAndDistinctPairsDistinctIds) {
  // A set drops repeats, so a collision would leave it smaller than the count: 8 masks times 6
  // keys must give 48 ids.
  std::set<std::uint32_t> ids;
  std::size_t pairs = 0;
  for (std::uint32_t mods = 0; mods < 8; ++mods) {
    for (std::uint32_t vk : {0x30u, 0x39u, 0x41u, 0x5Au, 0x70u, 0x7Bu}) {
      EXPECT_EQ(hotkey_id(mods, vk), hotkey_id(mods, vk));
      ids.insert(hotkey_id(mods, vk));
      ++pairs;
    }
  }
  EXPECT_EQ(ids.size(), pairs);
}

TEST(ActionNames, RoundTripAndRefuseOthers) {
  for (auto action : {HotkeyAction::NextWindow, HotkeyAction::BackWindow, HotkeyAction::Exit}) {
    EXPECT_EQ(action_from_name(action_name(action)), action);
  }
  EXPECT_EQ(action_name(HotkeyAction::BackWindow), "BackWindow");
  EXPECT_FALSE(action_from_name("Quit"));
  // Unlike key and modifier names, action names are matched with their letter case.
  EXPECT_FALSE(action_from_name("exit"));
}

}  // namespace
}  // namespace tarvo
