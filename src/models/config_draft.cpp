/*
 * Turns a Config into the texts and switches of an editable draft, and a draft back into a Config,
 * with checks on the typed keys. On the way out lists become comma-separated text and numbers
 * become digits; on the way back the texts are trimmed and parsed, and the first bad one ends the
 * conversion with its message. Values the draft does not carry come from the current Config passed
 * in. A separate, lenient pass looks for repeated hotkeys while ignoring texts that do not parse.
 * The functions share no state, so all data passes through arguments and results.
 */
#include "models/config_draft.hpp"

#include <limits>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/unicode.hpp"

namespace tarvo {
namespace {

// The first entry with the action wins; with none the text is empty, which draft_to_config reads
// as a blank field. The qualified call picks the function that formats a single HotKey, not this
// one.
std::string hotkey_text(const Config& config, HotkeyAction action) {
  for (const HotKey& hk : config.hot_keys) {
    if (hk.action == action) return tarvo::hotkey_text(hk);
  }
  return {};
}

// Trimmed text to an optional position: empty gives no value; otherwise an
// optional sign and ASCII digits within the 32-bit signed range.
struct InvalidNumber {};

// The outer result tells bad text from good, and the inner optional tells a blank field from a
// number. So "" succeeds with no value, while "12a" fails.
std::expected<std::optional<std::int32_t>, InvalidNumber> parse_position(std::string_view raw) {
  const std::string_view t = text::trim(raw);
  if (t.empty()) return std::optional<std::int32_t>{};
  std::size_t i = 0;
  bool negative = false;
  if (t[0] == '+' || t[0] == '-') {
    negative = t[0] == '-';
    i = 1;
  }
  // A sign alone has no digits and would otherwise come out as 0.
  if (i == t.size()) return std::unexpected(InvalidNumber{});
  std::int64_t magnitude = 0;
  for (; i < t.size(); ++i) {
    if (t[i] < '0' || t[i] > '9') return std::unexpected(InvalidNumber{});
    magnitude = magnitude * 10 + (t[i] - '0');
    // The limit is one above the largest positive value, so that "-2147483648" gets through.
    // Testing after each digit also keeps the 64-bit sum from overflowing on long input.
    if (magnitude > 2147483648LL) return std::unexpected(InvalidNumber{});
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  // Catches the one magnitude the loop lets through that fits only with a minus: "2147483648" is
  // refused here.
  if (value > std::numeric_limits<std::int32_t>::max()) return std::unexpected(InvalidNumber{});
  return std::optional<std::int32_t>(static_cast<std::int32_t>(value));
}

// Accepts A to Z, 0 to 9 and F1 to F12. The text must already be upper case, since "a" or "f5"
// fails; "F0" fails too.
bool is_check_key(std::string_view key) {
  if (key.size() == 1) return (key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9');
  if (key.size() == 2) return key[0] == 'F' && key[1] >= '1' && key[1] <= '9';
  return key == "F10" || key == "F11" || key == "F12";
}

}  // namespace

ConfigDraft draft_from_config(const Config& config) {
  ConfigDraft draft;
  draft.next_hotkey_text = hotkey_text(config, HotkeyAction::NextWindow);
  draft.back_hotkey_text = hotkey_text(config, HotkeyAction::BackWindow);
  draft.exit_hotkey_text = hotkey_text(config, HotkeyAction::Exit);
  for (std::size_t i = 0; i < config.rozu_order.size(); ++i) {
    if (i > 0) draft.rozu_order_text += ", ";
    draft.rozu_order_text += config.rozu_order[i];
  }
  // An absent position leaves its text empty, which parse_position turns back into no value, so it
  // is not confused with 0.
  if (config.x) draft.x_text = std::to_string(*config.x);
  if (config.y) draft.y_text = std::to_string(*config.y);
  draft.hotkeys_only_in_game = config.hotkeys_only_in_game;
  draft.restore_minimized = config.restore_minimized;
  draft.character_hotkey_texts = config.character_hotkeys;
  draft.cycle_groups_text = groups_text(config.cycle_groups);
  draft.hide_when_not_in_game = config.hide_when_not_in_game;
  draft.minimize_inactive = config.minimize_inactive;
  draft.toggle_bar_text = config.toggle_bar_hotkey;
  for (const std::string& name : config.never_minimize) {
    if (!draft.never_minimize_text.empty()) draft.never_minimize_text += ", ";
    draft.never_minimize_text += name;
  }
  draft.attention_marks = config.attention_marks;
  draft.focus_on_attention = config.focus_on_attention;
  draft.tray_icon = config.tray_icon;
  return draft;
}

// Builds a fresh record and leaves `current` untouched, so a failure part way changes nothing for
// the caller.
std::expected<Config, std::string> draft_to_config(const ConfigDraft& draft, const Config& current) {
  Config config;
  // Blank pieces are dropped, so "A, , B," gives just A and B.
  for (std::string_view piece : text::split(draft.rozu_order_text, ',')) {
    const std::string_view trimmed = text::trim(piece);
    if (!trimmed.empty()) config.rozu_order.emplace_back(trimmed);
  }

  auto x = parse_position(draft.x_text);
  // This tests whether parsing worked, not whether there is a number: a blank field passes and
  // leaves the position unset.
  if (!x) return std::unexpected(std::string("X inválido"));
  config.x = *x;
  auto y = parse_position(draft.y_text);
  if (!y) return std::unexpected(std::string("Y inválido"));
  config.y = *y;

  const std::pair<const std::string*, HotkeyAction> texts[] = {
      {&draft.next_hotkey_text, HotkeyAction::NextWindow},
      {&draft.back_hotkey_text, HotkeyAction::BackWindow},
      {&draft.exit_hotkey_text, HotkeyAction::Exit},
  };
  bool any = false;
  for (const auto& [hotkey, action] : texts) {
    if (text::trim(*hotkey).empty()) continue;
    any = true;
    auto parsed = parse_hotkey_text(*hotkey, action);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    config.hot_keys.push_back(std::move(*parsed));
  }
  // The current hotkeys stay only when all three fields are blank. With just the exit field
  // filled, the result holds that one hotkey and the other two are gone.
  if (!any) config.hot_keys = current.hot_keys;

  config.hotkeys_only_in_game = draft.hotkeys_only_in_game;
  config.restore_minimized = draft.restore_minimized;
  for (const CharacterHotkey& row : draft.character_hotkey_texts) {
    // A row with a blank key means no hotkey for that character, so it is left out and is not an
    // error.
    if (text::trim(row.key).empty()) continue;
    const std::optional<HotKey> hotkey = hotkey_of_text(row.key);
    if (!hotkey) return std::unexpected(std::string("Hotkey inválida"));
    // The key is stored as formatted from the parsed hotkey, not as typed.
    config.character_hotkeys.push_back(CharacterHotkey{row.name, hotkey_text(*hotkey)});
  }
  auto groups = parse_groups_text(draft.cycle_groups_text);
  if (!groups) return std::unexpected(std::move(groups.error()));
  config.cycle_groups = std::move(*groups);
  config.hide_when_not_in_game = draft.hide_when_not_in_game;
  config.minimize_inactive = draft.minimize_inactive;
  if (!text::trim(draft.toggle_bar_text).empty()) {
    const std::optional<HotKey> toggle = hotkey_of_text(draft.toggle_bar_text);
    if (!toggle) return std::unexpected(std::string("Hotkey inválida"));
    config.toggle_bar_hotkey = hotkey_text(*toggle);
  }
  for (std::string_view piece : text::split(draft.never_minimize_text, ',')) {
    const std::string_view trimmed = text::trim(piece);
    if (!trimmed.empty()) config.never_minimize.emplace_back(trimmed);
  }
  config.attention_marks = draft.attention_marks;
  config.focus_on_attention = draft.focus_on_attention;
  config.tray_icon = draft.tray_icon;
  config.extra_hotkeys = current.extra_hotkeys;  // not edited here: kept as the file has them
  // Has to come after every binding is in `config`, the extra hotkeys included, because it
  // compares what the record holds at this point.
  if (const auto conflict = first_conflict(config, /*among_hotkeys=*/true)) {
    return std::unexpected(fmt::format("Hotkey repetida {}: {} y {}", conflict->second.text, use_label(conflict->first),
                                       use_label(conflict->second)));
  }

  // The record began empty, so without these copies a save from the draft would reset the account
  // count to 0 and lose the colors.
  config.accounts = current.accounts;
  config.character_colors = current.character_colors;
  config.unknown_keys = current.unknown_keys;  // what the program does not know stays in the file
  return config;
}

// Splits the upper-cased text at '+': the last part is the key and those before it are modifiers.
// "ctrl+shift+f1" gives key F1 with CTRL and SHIFT, in the order typed.
std::expected<HotKey, std::string> parse_hotkey_text(std::string_view raw, HotkeyAction action) {
  const std::string upper = text::to_upper(text::trim(raw));
  if (upper.empty()) return std::unexpected(std::string("Hotkey vacía"));
  // The parts are views into `upper`, which therefore has to outlive them.
  const std::vector<std::string_view> parts = text::split(upper, '+');

  const std::string_view key = parts.back();
  if (key.empty()) return std::unexpected(std::string("Tecla inválida"));
  const std::vector<char32_t> chars = text::decode_utf8(key);
  // Length is counted in characters, not bytes, so a single accented letter counts as one. One
  // character may be anything, punctuation included; longer names may hold only letters and
  // digits.
  if (chars.size() >= 2) {
    for (char32_t c : chars) {
      if (!text::is_alphanumeric(c)) return std::unexpected(std::string("Tecla inválida"));
    }
  }

  HotKey hotkey;
  hotkey.key = std::string(key);
  hotkey.action = action;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part.empty()) continue;
    if (part == "SHIFT" || part == "CTRL" || part == "ALT") {
      hotkey.modifiers.emplace_back(part);
    } else if (part == "CONTROL") {
      // Both spellings are stored as CTRL, so later code meets one form.
      hotkey.modifiers.emplace_back("CTRL");
    } else {
      return std::unexpected(std::string("Hotkey inválida"));
    }
  }
  return hotkey;
}

namespace {

bool is_valid_key_text(std::string_view raw, bool option_keys) {
  const std::string_view trimmed = text::trim(raw);
  // Blank counts as valid because it stands for no key.
  if (trimmed.empty()) return true;
  const std::string upper = text::to_upper(trimmed);
  const std::vector<std::string_view> parts = text::split(upper, '+');
  // `option_keys` chooses which keys are allowed; the modifiers accepted below are the same either
  // way.
  if (!(option_keys ? option_key_of(parts.back()).has_value() : is_check_key(parts.back()))) return false;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string_view part = parts[i];
    if (part != "ALT" && part != "CTRL" && part != "SHIFT" && part != "CONTROL") return false;
  }
  return true;
}

}  // namespace

bool is_valid_hotkey_text(std::string_view text) { return is_valid_key_text(text, false); }
bool is_valid_option_key_text(std::string_view text) { return is_valid_key_text(text, true); }

// Fills a scratch Config with only the texts that parse, so a half-typed field is passed over
// instead of hiding a clash between the others. The extra hotkeys that draft_to_config takes from
// the current Config play no part here.
std::optional<HotkeyConflict> draft_conflict(const ConfigDraft& draft) {
  Config config;
  const std::pair<const std::string*, HotkeyAction> texts[] = {
      {&draft.next_hotkey_text, HotkeyAction::NextWindow},
      {&draft.back_hotkey_text, HotkeyAction::BackWindow},
      {&draft.exit_hotkey_text, HotkeyAction::Exit},
  };
  for (const auto& [text, action] : texts) {
    if (std::optional<HotKey> hotkey = hotkey_of_text(*text)) {
      // The text alone does not say which of the three hotkeys it is, so the action is set from
      // the table.
      hotkey->action = action;
      config.hot_keys.push_back(std::move(*hotkey));
    }
  }
  for (const CharacterHotkey& row : draft.character_hotkey_texts) {
    if (hotkey_of_text(row.key)) config.character_hotkeys.push_back(row);
  }
  // The groups text is taken whole or not at all: one error in it leaves every group out of the
  // comparison.
  if (auto groups = parse_groups_text(draft.cycle_groups_text)) config.cycle_groups = std::move(*groups);
  if (hotkey_of_text(draft.toggle_bar_text)) config.toggle_bar_hotkey = draft.toggle_bar_text;
  return first_conflict(config, /*among_hotkeys=*/true);
}

// An empty result means either no row for the name or a row with an empty key.
std::string character_hotkey_text(const ConfigDraft& draft, std::string_view name) {
  for (const CharacterHotkey& row : draft.character_hotkey_texts) {
    if (row.name == name) return row.key;
  }
  return {};
}

// Replaces the key in the first row with that name, keeping the row order, or appends a row. An
// empty text leaves the row in place, and draft_to_config then skips it.
void set_character_hotkey_text(ConfigDraft& draft, std::string_view name, std::string text) {
  for (CharacterHotkey& row : draft.character_hotkey_texts) {
    if (row.name == name) {
      row.key = std::move(text);
      return;
    }
  }
  draft.character_hotkey_texts.push_back(CharacterHotkey{std::string(name), std::move(text)});
}

}  // namespace tarvo
