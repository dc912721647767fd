/*
 * Turns key texts and the list of refused registrations into what the settings panel shows. A text
 * is parsed to a hotkey and then to a registration, whose id is looked up among the refusals; a
 * key kept by Windows is recognised without that lookup. Field and group checks yield a reason for
 * one input, while the configuration check builds a list that the notice and the save message
 * format. Nothing is stored here: results depend on the arguments alone.
 */
#include "views/settings/key_notes.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "hotkeys/registration_reports.hpp"
#include "models/options.hpp"

namespace tarvo {

namespace {

// The reason after a key in a list.
std::string_view short_reason(RefusalReason reason) {
  // With no default case, a compiler can warn when a new reason lacks wording; Other leaves the
  // switch for the general text.
  switch (reason) {
    case RefusalReason::HeldByOther: return "la usa otro programa";
    case RefusalReason::KeptByWindows: return "la reserva Windows";
    case RefusalReason::Other: break;
  }
  return "el sistema no la acept\xC3\xB3";
}

std::optional<HotkeyRegistration> registration_of_text(std::string_view text) {
  const std::optional<HotKey> hotkey = hotkey_of_text(text);
  if (!hotkey) return std::nullopt;
  return registration_of(*hotkey, /*option_keys=*/true);
}

std::string joined(const std::vector<InactiveKey>& keys, bool with_reasons) {
  std::string out;
  for (const InactiveKey& key : keys) {
    if (!out.empty()) out += ", ";
    out += key.text;
    if (with_reasons) out += fmt::format(" ({})", short_reason(key.reason));
  }
  return out;
}

}  // namespace

std::string refusal_text(RefusalReason reason) {
  switch (reason) {
    case RefusalReason::HeldByOther: return "Otro programa usa esta combinaci\xC3\xB3n";
    case RefusalReason::KeptByWindows: return "Windows reserva esta tecla";
    case RefusalReason::Other: break;
  }
  return "El sistema no la acept\xC3\xB3";
}

std::optional<RefusalReason> field_refusal(std::string_view text, const std::vector<KeyRefusal>& refused) {
  const std::optional<HotkeyRegistration> registration = registration_of_text(text);
  if (!registration) return std::nullopt;
  // Tested before the list, so this reason wins even when `refused` holds another one for the same
  // id, and it appears before any registration was tried.
  if (kept_by_windows(registration->modifiers, registration->virtual_key)) return RefusalReason::KeptByWindows;
  const auto it = std::find_if(refused.begin(), refused.end(),
                               [&](const KeyRefusal& k) { return k.id == registration->id; });
  if (it == refused.end()) return std::nullopt;
  return it->reason;
}

std::optional<RefusalReason> groups_refusal(std::string_view text, const std::vector<KeyRefusal>& refused) {
  const auto groups = parse_groups_text(text);
  // Text that does not parse as groups gives no reason at all, even if some of its lines hold a
  // refused key.
  if (!groups) return std::nullopt;
  for (const CycleGroup& group : *groups) {
    for (const std::string* key : {&group.next, &group.back}) {
      if (auto reason = field_refusal(*key, refused)) return reason;
    }
  }
  return std::nullopt;
}

std::vector<InactiveKey> inactive_keys(const Config& config, const std::vector<KeyRefusal>& refused) {
  std::vector<InactiveKey> keys;
  for (const BindingUse& use : binding_uses(config)) {
    const auto it = std::find_if(refused.begin(), refused.end(), [&](const KeyRefusal& k) { return k.id == use.id; });
    if (it == refused.end()) continue;
    // Refusals match by id but repeats are dropped by text: two uses of ALT+1 give one entry, with
    // the reason found for the first.
    const bool listed = std::any_of(keys.begin(), keys.end(), [&](const InactiveKey& k) { return k.text == use.text; });
    if (!listed) keys.push_back(InactiveKey{use.text, it->reason});
  }
  return keys;
}

std::optional<std::string> inactive_keys_notice(const std::vector<InactiveKey>& keys) {
  if (keys.empty()) return std::nullopt;
  return fmt::format("{} sin activar: {}. Guardar lo vuelve a intentar.", keys.size() == 1 ? "Hotkey" : "Hotkeys",
                     joined(keys, /*with_reasons=*/true));
}

std::string saved_but_inactive(const std::vector<InactiveKey>& keys) {
  return fmt::format("Guardado, pero sin activar: {}", joined(keys, /*with_reasons=*/false));
}

std::optional<std::string> kept_key_error(const ConfigDraft& draft) {
  std::vector<std::string_view> texts = {draft.next_hotkey_text, draft.back_hotkey_text, draft.exit_hotkey_text,
                                         draft.toggle_bar_text};
  for (const CharacterHotkey& row : draft.character_hotkey_texts) texts.push_back(row.key);
  // `texts` holds views into these groups, so they must stay alive until the loop below ends.
  const auto groups = parse_groups_text(draft.cycle_groups_text);
  if (groups) {
    for (const CycleGroup& group : *groups) {
      texts.push_back(group.next);
      texts.push_back(group.back);
    }
  }
  for (const std::string_view text : texts) {
    const std::optional<HotkeyRegistration> registration = registration_of_text(text);
    if (registration && kept_by_windows(registration->modifiers, registration->virtual_key)) {
      // Dereferencing is sound because a registration exists only when the same text parsed to a
      // hotkey.
      return fmt::format("Hotkey reservada por Windows: {}", hotkey_text(*hotkey_of_text(text)));
    }
  }
  return std::nullopt;
}

// Must follow the panel's own reason lines. With Next refused and both keys of one group refused,
// the count is 2 when the extra area is open, since the groups' text is a single field, and 1 when
// it is closed.
std::size_t refused_field_count(const ConfigDraft& draft, const std::vector<KeyRefusal>& refused,
                                const std::vector<std::string>& character_names, bool more_options_open) {
  std::size_t count = 0;
  for (const std::string* text : {&draft.next_hotkey_text, &draft.back_hotkey_text, &draft.exit_hotkey_text}) {
    if (field_refusal(*text, refused)) ++count;
  }
  if (!more_options_open) return count;
  if (field_refusal(draft.toggle_bar_text, refused)) ++count;
  for (const std::string& name : character_names) {
    if (field_refusal(character_hotkey_text(draft, name), refused)) ++count;
  }
  if (groups_refusal(draft.cycle_groups_text, refused)) ++count;
  return count;
}

}  // namespace tarvo
