// The keys that are not active, in the settings panel's words: the keys the
// system refused at the last registration (as the hotkey thread reported
// them) and F12 alone, which Windows keeps and the panel refuses before any
// registration.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hotkeys/commands.hpp"
#include "models/config.hpp"
#include "models/config_draft.hpp"

namespace tarvo {

// The line under a field: "Otro programa usa esta combinación", "Windows
// reserva esta tecla", "El sistema no la aceptó".
std::string refusal_text(RefusalReason reason);

// Why the key of a field is not active: Windows keeps it (F12 alone), or the
// reason `refused` gives for it. Nothing for an active key, an empty text or
// a text that is no key.
std::optional<RefusalReason> field_refusal(std::string_view text, const std::vector<KeyRefusal>& refused);
// The same for the groups' text: the first refused key among its groups.
std::optional<RefusalReason> groups_refusal(std::string_view text, const std::vector<KeyRefusal>& refused);

// A key of the configuration that is not active, as MOD+KEY text.
struct InactiveKey {
  std::string text;
  RefusalReason reason = RefusalReason::Other;
  friend bool operator==(const InactiveKey&, const InactiveKey&) = default;
};
// The keys of `config` among `refused`, in the order of binding_uses, each once.
std::vector<InactiveKey> inactive_keys(const Config& config, const std::vector<KeyRefusal>& refused);
// The panel's first line: "Hotkey sin activar: ALT+1 (la usa otro programa).
// Guardar lo vuelve a intentar." Nothing when no key is listed.
std::optional<std::string> inactive_keys_notice(const std::vector<InactiveKey>& keys);
// What a save says when its reload left keys inactive: "Guardado, pero sin
// activar: ALT+1, F12".
std::string saved_but_inactive(const std::vector<InactiveKey>& keys);

// The save's refusal of a draft with F12 alone in any key: "Hotkey reservada
// por Windows: F12".
std::optional<std::string> kept_key_error(const ConfigDraft& draft);

// How many fields of the open panel carry a reason line (those of "Más
// opciones" only while that area is open).
std::size_t refused_field_count(const ConfigDraft& draft, const std::vector<KeyRefusal>& refused,
                                const std::vector<std::string>& character_names, bool more_options_open);

}  // namespace tarvo
