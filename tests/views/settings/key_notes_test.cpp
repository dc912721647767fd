// The panel's words for keys that are not active: which field a refusal
// marks, which keys of the configuration it names, and the lines it shows.
#include "views/settings/key_notes.hpp"

#include <gtest/gtest.h>

#include "models/options.hpp"

namespace tarvo {
namespace {
namespace key_notes_test {

constexpr auto kHeld = RefusalReason::HeldByOther;
constexpr auto kKept = RefusalReason::KeptByWindows;

std::uint32_t id_of(std::string_view text) { return registration_of(*hotkey_of_text(text), true)->id; }

TEST(KeyNotes, AFieldIsMarkedByTheRefusalOfItsOwnKey) {
  const std::vector<KeyRefusal> refused = {{id_of("ALT+SHIFT+3"), kHeld}, {id_of("MOUSE4"), RefusalReason::Other}};
  struct Case {
    const char* text;
    std::optional<RefusalReason> reason;
  };
  const Case cases[] = {
      {"ALT+SHIFT+3", kHeld},
      {" shift+alt+3 ", kHeld},  // the same key, written otherwise
      {"ALT+3", std::nullopt},
      {"MOUSE4", RefusalReason::Other},
      {"F12", kKept},            // whatever the report says: refused before registration
      {"f12", kKept},
      {"CTRL+F12", std::nullopt},
      {"", std::nullopt},
      {"ALT+", std::nullopt},    // no key: the field is red for that already
  };
  for (const Case& c : cases) EXPECT_EQ(field_refusal(c.text, refused), c.reason) << c.text;
  EXPECT_EQ(groups_refusal("A: Kiwi, Lime = CTRL+1 / ALT+SHIFT+3\nB: Fig = CTRL+2", refused), kHeld);
  EXPECT_EQ(groups_refusal("A: Kiwi, Lime = CTRL+1", refused), std::nullopt);
  EXPECT_EQ(groups_refusal("not a group", refused), std::nullopt);
}

TEST(KeyNotes, TheNoticeNamesTheConfiguredKeysInTheirOrderWithTheirReasons) {
  Config config;
  config.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow}, {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow}};
  config.character_hotkeys = {{"Kiwi", "F12"}};
  config.toggle_bar_hotkey = "CTRL+F9";
  const std::vector<KeyRefusal> refused = {
      {id_of("CTRL+F9"), kHeld}, {id_of("F12"), kKept}, {id_of("ALT+SHIFT+2"), kHeld}, {id_of("ALT+Q"), kHeld}};
  const std::vector<InactiveKey> keys = inactive_keys(config, refused);
  // ALT+Q is no key of this configuration (a report older than the save): left out.
  EXPECT_EQ(keys, (std::vector<InactiveKey>{{"ALT+SHIFT+2", kHeld}, {"F12", kKept}, {"CTRL+F9", kHeld}}));
  EXPECT_EQ(inactive_keys_notice(keys),
            "Hotkeys sin activar: ALT+SHIFT+2 (la usa otro programa), F12 (la reserva Windows), CTRL+F9 (la usa otro "
            "programa). Guardar lo vuelve a intentar.");
  EXPECT_EQ(inactive_keys_notice({keys[0]}),
            "Hotkey sin activar: ALT+SHIFT+2 (la usa otro programa). Guardar lo vuelve a intentar.");
  EXPECT_EQ(inactive_keys_notice({}), std::nullopt);
  EXPECT_EQ(saved_but_inactive(keys), "Guardado, pero sin activar: ALT+SHIFT+2, F12, CTRL+F9");
  EXPECT_EQ(refusal_text(kHeld), "Otro programa usa esta combinaci\xC3\xB3n");
  EXPECT_EQ(refusal_text(kKept), "Windows reserva esta tecla");
}

TEST(KeyNotes, ReasonLinesCountTheFieldsOnShow) {
  ConfigDraft draft;
  draft.next_hotkey_text = "ALT+SHIFT+3";
  draft.back_hotkey_text = "F12";
  draft.toggle_bar_text = "ALT+SHIFT+3";
  set_character_hotkey_text(draft, "Kiwi", "F12");
  draft.cycle_groups_text = "A: Kiwi = ALT+SHIFT+3";
  const std::vector<KeyRefusal> refused = {{id_of("ALT+SHIFT+3"), kHeld}};
  EXPECT_EQ(refused_field_count(draft, refused, {"Kiwi"}, false), 2u);
  EXPECT_EQ(refused_field_count(draft, refused, {"Kiwi"}, true), 5u);
  EXPECT_EQ(refused_field_count(draft, refused, {}, true), 4u);  // no row for Kiwi
}

}  // namespace key_notes_test
}  // namespace
}  // namespace tarvo
