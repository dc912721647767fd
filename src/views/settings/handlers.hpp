// The settings messages: editing the draft texts, saving them (file, the
// state's ConfigStore, hotkey reload), choosing character colours, opening and
// closing the panel.
#pragma once

#include <expected>
#include <memory>
#include <string>

#include "views/app.hpp"

namespace tarvo {

UiCommands handle_settings(TarvoRozu& state, SettingsMessage message);

// Draft → configuration → file → the state's ConfigStore → hotkey reload. On
// success: what follows for the window (the bar moves to a position that the
// save changed). On failure the error text is also in settings_error and
// nothing is written.
std::expected<UiCommands, std::string> save_settings(TarvoRozu& state);

// The hotkey thread's report: the keys it could not register. The answer to
// a save's reload logs "Hotkeys reloaded successfully" when every key is
// active (and closes the panel that Guardar left open for it), else a
// "Hotkey not active" WARN per key and the panel says which keys.
UiCommands on_hotkeys_registered(TarvoRozu& state, RegistrationReport report);

// The background save of a colour choice: the choice is queued at once (it
// replaces a choice still waiting), the task runs the waiting save; it
// completes with NoOp in every case.
UiCommands save_character_colors(std::shared_ptr<ColorSaves> saves, CharacterColors colours);

}  // namespace tarvo
