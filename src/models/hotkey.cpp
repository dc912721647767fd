/*
 * Turns the key, modifier and action names of a binding into virtual-key codes, a modifier mask
 * and one id, and joins the names as text for display. registration_of leads the way: it looks the
 * key up through virtual_key_of or the wider option_key_of, folds the modifiers into a mask and
 * packs both into the id. The functions share no state, and a name they do not know gives an empty
 * result or is skipped.
 */
#include "models/hotkey.hpp"

#include "base/unicode.hpp"

namespace tarvo {

std::string_view action_name(HotkeyAction action) {
  switch (action) {
    case HotkeyAction::NextWindow: return "NextWindow";
    case HotkeyAction::BackWindow: return "BackWindow";
    case HotkeyAction::Exit: return "Exit";
  }
  // Reached only by a value outside the enumerators, such as one cast from a number.
  return "NextWindow";
}

// Matches letter case too, so "exit" gives nothing. The strings must stay equal to those of
// action_name for names to convert both ways.
std::optional<HotkeyAction> action_from_name(std::string_view name) {
  if (name == "NextWindow") return HotkeyAction::NextWindow;
  if (name == "BackWindow") return HotkeyAction::BackWindow;
  if (name == "Exit") return HotkeyAction::Exit;
  return std::nullopt;
}

std::string hotkey_text(const HotKey& hotkey) {
  std::string out;
  for (const std::string& m : hotkey.modifiers) {
    out += m;
    out += '+';
  }
  out += hotkey.key;
  return out;
}

std::optional<std::uint32_t> virtual_key_of(std::string_view name) {
  const std::string upper = text::to_upper(name);
  if (upper.size() == 1) {
    const char c = upper[0];
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(0x30 + (c - '0'));
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(0x41 + (c - 'A'));
    return std::nullopt;
  }
  // A lone "F" was already taken above as the letter. "F5" gives 0x70 + 4 = 0x74; "F01" fails on
  // its leading zero and "F13" on the range.
  if ((upper.size() == 2 || upper.size() == 3) && upper[0] == 'F') {
    unsigned n = 0;
    for (std::size_t i = 1; i < upper.size(); ++i) {
      if (upper[i] < '0' || upper[i] > '9') return std::nullopt;
      n = n * 10 + static_cast<unsigned>(upper[i] - '0');
    }
    if (upper[1] != '0' && n >= 1 && n <= 12) return 0x70u + (n - 1);  // VK_F1..VK_F12
  }
  return std::nullopt;
}

std::optional<std::uint32_t> option_key_of(std::string_view name) {
  if (auto vk = virtual_key_of(name)) return vk;
  const std::string upper = text::to_upper(name);
  if (upper == "MOUSE3") return kVkMiddleButton;
  if (upper == "MOUSE4") return kVkSideButton1;
  if (upper == "MOUSE5") return kVkSideButton2;
  // "F10" to "F12" were settled by virtual_key_of. "F13" gives 0x7C, "F24" gives 0x87, and "F25"
  // falls through to nothing.
  if (upper.size() == 3 && upper[0] == 'F' && (upper[1] == '1' || upper[1] == '2') && upper[2] >= '0' && upper[2] <= '9') {
    const unsigned n = static_cast<unsigned>((upper[1] - '0') * 10 + (upper[2] - '0'));
    if (n >= 13 && n <= 24) return 0x7Cu + (n - 13);  // VK_F13..VK_F24
  }
  return std::nullopt;
}

std::uint32_t modifier_set_of(const std::vector<std::string>& names) {
  std::uint32_t set = 0;
  for (const std::string& name : names) {
    const std::string upper = text::to_upper(name);
    // Setting a bit twice changes nothing, so SHIFT+CTRL and CONTROL+SHIFT both give 0x0006.
    if (upper == "ALT") set |= ModAlt;
    else if (upper == "CTRL" || upper == "CONTROL") set |= ModControl;
    else if (upper == "SHIFT") set |= ModShift;
  }
  return set;
}

std::uint32_t hotkey_id(std::uint32_t modifiers, std::uint32_t virtual_key) {
  // Modifiers in the high half, the key in the low half: distinct pairs give
  // distinct identifiers, and the same pair always the same one.
  return ((modifiers & 0xFFFFu) << 16) | (virtual_key & 0xFFFFu);
}

std::optional<HotkeyRegistration> registration_of(const HotKey& hotkey, bool option_keys) {
  const auto vk = option_keys ? option_key_of(hotkey.key) : virtual_key_of(hotkey.key);
  if (!vk) return std::nullopt;
  HotkeyRegistration reg;
  reg.modifiers = modifier_set_of(hotkey.modifiers);
  reg.virtual_key = *vk;
  // Built from the mask, not the names, so two spellings of one binding share an id: CTRL+1 gives
  // 0x00020031.
  reg.id = hotkey_id(reg.modifiers, reg.virtual_key);
  return reg;
}

}  // namespace tarvo
