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
// The options' keys: those of virtual_key_of, and also "F13"-"F24" and the
// mouse's "MOUSE3" (middle button), "MOUSE4" and "MOUSE5" (the side buttons,
// X button 1 and 2), which give the mouse buttons' virtual-key codes.
std::optional<std::uint32_t> option_key_of(std::string_view name);
// VK_MBUTTON, VK_XBUTTON1, VK_XBUTTON2: keys no RegisterHotKey takes.
inline bool is_mouse_key(std::uint32_t virtual_key) { return virtual_key >= 0x04 && virtual_key <= 0x06; }
inline constexpr std::uint32_t kVkMiddleButton = 0x04;
inline constexpr std::uint32_t kVkSideButton1 = 0x05;
inline constexpr std::uint32_t kVkSideButton2 = 0x06;

// "ALT", "CTRL"/"CONTROL", "SHIFT" (upper-cased); others ignored; repeats once.
std::uint32_t modifier_set_of(const std::vector<std::string>& names);

struct HotkeyRegistration {
  std::uint32_t modifiers = 0;  // ModAlt | ModControl | ModShift, without ModNoRepeat
  std::uint32_t virtual_key = 0;
  std::uint32_t id = 0;         // a pure function of modifiers and key
  std::uint32_t os_modifiers() const { return modifiers | ModNoRepeat; }
};

// The registration pair of a binding, or nothing when its key is not a key
// (with `option_keys`, the names of option_key_of).
std::optional<HotkeyRegistration> registration_of(const HotKey& hotkey, bool option_keys = false);
std::uint32_t hotkey_id(std::uint32_t modifiers, std::uint32_t virtual_key);

}  // namespace tarvo
