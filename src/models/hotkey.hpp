// Hotkey records: one system-wide binding (key, modifiers, action), the key and
// modifier names the program understands, and the registration pair.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

enum class HotkeyAction : std::uint8_t { NextWindow = 0, BackWindow = 1, Exit = 2 };

std::string_view action_name(HotkeyAction action);
std::optional<HotkeyAction> action_from_name(std::string_view name);

struct HotKey {
  std::string key;
  std::vector<std::string> modifiers;
  HotkeyAction action = HotkeyAction::NextWindow;

  friend bool operator==(const HotKey&, const HotKey&) = default;
};

// The binding as the settings panel shows it: the modifiers in their stored
// order, then the key, joined by "+" ("ALT+SHIFT+1").
std::string hotkey_text(const HotKey& hotkey);

// Modifier set as a bit mask with the Windows MOD_* values.
enum ModifierBits : std::uint32_t { ModAlt = 0x0001, ModControl = 0x0002, ModShift = 0x0004 };
inline constexpr std::uint32_t ModNoRepeat = 0x4000;

// "0"-"9", "A"-"Z", "F1"-"F12" (compared upper-cased) to virtual-key codes.
std::optional<std::uint32_t> virtual_key_of(std::string_view name);
// "ALT", "CTRL"/"CONTROL", "SHIFT" (upper-cased); others ignored; repeats once.
std::uint32_t modifier_set_of(const std::vector<std::string>& names);

struct HotkeyRegistration {
  std::uint32_t modifiers = 0;  // ModAlt | ModControl | ModShift, without ModNoRepeat
  std::uint32_t virtual_key = 0;
  std::uint32_t id = 0;         // a pure function of modifiers and key
  std::uint32_t os_modifiers() const { return modifiers | ModNoRepeat; }
};

// The registration pair of a binding, or nothing when its key is not a key.
std::optional<HotkeyRegistration> registration_of(const HotKey& hotkey);
std::uint32_t hotkey_id(std::uint32_t modifiers, std::uint32_t virtual_key);

}  // namespace tarvo
