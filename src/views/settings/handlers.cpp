#include "views/settings/handlers.hpp"

#include <algorithm>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "log/logging.hpp"
#include "models/config.hpp"
#include "base/visit.hpp"
#include "hotkeys/registration_reports.hpp"
#include "views/settings/key_notes.hpp"

namespace tarvo {

namespace {

constexpr const char* kHandlersTarget = "tarvo_rozu::gui";
constexpr const char* kInvalidHotkey = "Hotkey inválida";

bool hotkey_texts_valid(const ConfigDraft& d) {
  for (const CharacterHotkey& row : d.character_hotkey_texts) {
    if (!is_valid_option_key_text(row.key)) return false;
  }
  return is_valid_hotkey_text(d.next_hotkey_text) && is_valid_hotkey_text(d.back_hotkey_text) &&
         is_valid_hotkey_text(d.exit_hotkey_text) && is_valid_option_key_text(d.toggle_bar_text);
}

// The refusal as the log shows it: a key bound twice is named by the kinds of
// its two uses, since character names appear in the log only at DEBUG.
std::string logged_reason(const std::string& reason, const ConfigDraft& d) {
  if (!reason.starts_with("Hotkey repetida")) return reason;
  const std::optional<HotkeyConflict> conflict = draft_conflict(d);
  if (!conflict) return "Hotkey repetida";
  return fmt::format("Hotkey repetida {}: {} y {}", conflict->second.text, use_log_label(conflict->first),
                     use_log_label(conflict->second));
}

// The tabs follow the tab order just saved.
UiCommands reorder_tabs(TarvoRozu& s) {
  std::vector<TabInstance> copy = s.instances;
  return apply_instances(s, std::move(copy));
}

void read_start_with_windows(TarvoRozu& s) {
  s.start_with_windows = s.read_start_with_windows && s.read_start_with_windows();
}

UiCommands open_settings(TarvoRozu& s) {
  TZ_INFO(kHandlersTarget, "Opening settings panel");
  s.settings_open = true;
  s.unconfirmed_save.reset();
  if (s.more_options_open) read_start_with_windows(s);
  s.draft = draft_from_config(s.config->read());
  s.settings_error.reset();
  // The bar's own position is taken before the window grows: the host may
  // move a grown window to keep it inside the work area.
  return UiCommands::batch({UiCommands::keep_on_screen(true), resize_to_layout(s)});
}

UiCommands close_settings(TarvoRozu& s) {
  TZ_INFO(kHandlersTarget, "Closing settings panel");
  s.settings_open = false;
  s.close_after_reload = false;
  s.unconfirmed_save.reset();
  s.settings_error.reset();
  return UiCommands::batch({UiCommands::keep_on_screen(false), resize_to_layout(s)});
}

// The panel closes after a save: back to the bar's own place and size.
UiCommands close_saved(TarvoRozu& s) {
  s.settings_open = false;
  s.close_after_reload = false;
  s.settings_error.reset();
  return UiCommands::batch({UiCommands::keep_on_screen(false), resize_to_layout(s)});
}

// Whether the player can end the program other than by the panel's "Salir":
// with the Exit key or the icon's menu.
bool has_way_out(const Config& c) {
  return c.tray_icon ||
         std::any_of(c.hot_keys.begin(), c.hot_keys.end(), [](const HotKey& k) { return k.action == HotkeyAction::Exit; });
}

// A save that would take away the last way out (no Exit key, no icon) waits
// for the player's answer; one that keeps a way out, that the draft cannot
// make (its own refusal follows), or that a file without either only keeps,
// goes on at once.
bool asks_before_saving(TarvoRozu& s, UnconfirmedSave kind) {
  const Config current = s.config->read();
  const std::expected<Config, std::string> next = draft_to_config(s.draft, current);
  if (!next || has_way_out(*next) || !has_way_out(current)) return false;
  TZ_INFO(kHandlersTarget, "The save leaves neither an Exit key nor the icon: asking first");
  s.unconfirmed_save = kind;
  s.settings_error.reset();
  return true;
}

UiCommands asked(TarvoRozu& s) { return UiCommands::batch({UiCommands::keep_on_screen(true), resize_to_layout(s)}); }

// An Enter whose save was refused: the panel shows the red field.
void refuse_enter(TarvoRozu& s) { ++s.refused_enters; }

UiCommands save_and_close(TarvoRozu& s, bool confirmed = false) {
  if (!confirmed && asks_before_saving(s, UnconfirmedSave::Guardar)) return asked(s);
  auto saved = save_settings(s);
  if (!saved) {
    // The panel stays open; a drag that ended in a failed save may have left
    // it partly off screen.
    return UiCommands::keep_on_screen(true);
  }
  // A reload is under way: the panel closes once the hotkey thread answers
  // that every key is active, and stays open to say which are not.
  if (s.pending_reloads > 0) {
    s.close_after_reload = true;
    UiCommands reordered = reorder_tabs(s);
    return UiCommands::batch({std::move(*saved), std::move(reordered)});
  }
  // A new position first: the window closes onto it.
  UiCommands closed = close_saved(s);
  UiCommands reordered = reorder_tabs(s);
  return UiCommands::batch({std::move(*saved), std::move(closed), std::move(reordered)});
}

// Enter in the tab order or a position input.
UiCommands save_and_focus_next(TarvoRozu& s) {
  if (asks_before_saving(s, UnconfirmedSave::Enter)) return asked(s);
  auto saved = save_settings(s);
  if (!saved) {
    refuse_enter(s);
    return UiCommands::focus_next();
  }
  UiCommands reordered = reorder_tabs(s);
  return UiCommands::batch({std::move(*saved), std::move(reordered), UiCommands::focus_next()});
}

// Enter in a hotkey input.
UiCommands submit_hotkey(TarvoRozu& s) {
  if (!hotkey_texts_valid(s.draft)) {
    s.settings_error = kInvalidHotkey;
    refuse_enter(s);
    return UiCommands::none();
  }
  if (asks_before_saving(s, UnconfirmedSave::Enter)) return asked(s);
  auto saved = save_settings(s);  // a refusal shows in settings_error
  if (!saved) {
    refuse_enter(s);
    return UiCommands::focus_next();
  }
  return UiCommands::batch({std::move(*saved), UiCommands::focus_next()});
}

// "Guardar de todos modos": the save that asked runs as it would have.
UiCommands confirm_exitless(TarvoRozu& s) {
  const std::optional<UnconfirmedSave> kind = std::exchange(s.unconfirmed_save, std::nullopt);
  if (!kind) return UiCommands::none();
  TZ_INFO(kHandlersTarget, "Saving without an Exit key or the icon, as the player confirmed");
  UiCommands done;
  if (*kind == UnconfirmedSave::Guardar) {
    done = save_and_close(s, /*confirmed=*/true);
  } else if (auto saved = save_settings(s)) {
    done = UiCommands::batch({std::move(*saved), reorder_tabs(s)});
  }
  // The question's line goes from a panel that stays open.
  return UiCommands::batch({std::move(done), resize_to_layout(s)});
}

// "Cancelar" of the question: nothing is saved, the draft stays as it is.
UiCommands cancel_exitless(TarvoRozu& s) {
  if (!s.unconfirmed_save) return UiCommands::none();
  s.unconfirmed_save.reset();
  TZ_INFO(kHandlersTarget, "Save without an Exit key or the icon cancelled");
  return resize_to_layout(s);
}

UiCommands choose_color(TarvoRozu& s, sm::CharacterColorChosen& m) {
  s.content_hash = content_hash(s.instances, s.character_colors);  // before the change
  if (m.value != 0) {
    s.character_colors[m.name] = m.value;
  } else {
    s.character_colors.erase(m.name);
  }
  return save_character_colors(s.color_saves, s.character_colors);
}

}  // namespace

UiCommands handle_settings(TarvoRozu& s, SettingsMessage message) {
  return std::visit(
      overloaded{
          [&](sm::OpenSettings&) { return open_settings(s); },
          [&](sm::CloseSettings&) { return close_settings(s); },
          [&](sm::SaveSettings&) { return save_and_close(s); },
          [&](sm::RozuOrderEdited& m) {
            s.draft.rozu_order_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::PositionXEdited& m) {
            s.draft.x_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::PositionYEdited& m) {
            s.draft.y_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::RozuOrderSubmitted&) { return save_and_focus_next(s); },
          [&](sm::PositionSubmitted&) { return save_and_focus_next(s); },
          [&](sm::NextHotkeyEdited& m) {
            s.draft.next_hotkey_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::BackHotkeyEdited& m) {
            s.draft.back_hotkey_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::ExitHotkeyEdited& m) {
            s.draft.exit_hotkey_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::NextHotkeySubmitted&) { return submit_hotkey(s); },
          [&](sm::BackHotkeySubmitted&) { return submit_hotkey(s); },
          [&](sm::ExitHotkeySubmitted&) { return submit_hotkey(s); },
          [&](sm::CharacterColorChosen& m) { return choose_color(s, m); },
          [&](sm::TrayIconToggled& m) {
            s.draft.tray_icon = m.on;
            return UiCommands::none();
          },
          [&](sm::StartWithWindowsToggled& m) {
            TZ_INFO(kHandlersTarget, "Start with Windows chosen in the panel", log::kv("on", m.on));
            // The host writes first; the message after it reads the outcome.
            return UiCommands::batch(
                {UiCommands::set_start_with_windows(m.on), UiCommands::future([]() -> rt::Task<std::optional<Message>> {
                   co_return Message{msg::Settings{sm::StartWithWindowsApplied{}}};
                 })});
          },
          [&](sm::StartWithWindowsApplied&) {
            read_start_with_windows(s);
            return UiCommands::none();
          },
          [&](sm::ExitRequested&) {
            TZ_INFO(kHandlersTarget, "Exit requested from the settings panel");
            return UiCommands::exit_program();
          },
          [&](sm::ExitlessSaveConfirmed&) { return confirm_exitless(s); },
          [&](sm::ExitlessSaveCancelled&) { return cancel_exitless(s); },
          [&](sm::MoreOptionsToggled&) {
            s.more_options_open = !s.more_options_open;
            if (s.more_options_open) read_start_with_windows(s);
            return resize_to_layout(s);
          },
          [&](sm::OnlyInGameToggled& m) {
            s.draft.hotkeys_only_in_game = m.on;
            return UiCommands::none();
          },
          [&](sm::RestoreMinimizedToggled& m) {
            s.draft.restore_minimized = m.on;
            return UiCommands::none();
          },
          [&](sm::CharacterHotkeyEdited& m) {
            const std::size_t rows = character_key_names(s).size();
            set_character_hotkey_text(s.draft, m.name, std::move(m.text));
            // A row of a character without a tab changes the area's height.
            return character_key_names(s).size() != rows ? resize_to_layout(s) : UiCommands::none();
          },
          [&](sm::CharacterHotkeySubmitted&) { return submit_hotkey(s); },
          [&](sm::CycleGroupsEdited& m) {
            s.draft.cycle_groups_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::HideOutsideGameToggled& m) {
            s.draft.hide_when_not_in_game = m.on;
            return UiCommands::none();
          },
          [&](sm::MinimizeInactiveToggled& m) {
            s.draft.minimize_inactive = m.on;
            return UiCommands::none();
          },
          [&](sm::ToggleBarHotkeyEdited& m) {
            s.draft.toggle_bar_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::ToggleBarHotkeySubmitted&) { return submit_hotkey(s); },
          [&](sm::NeverMinimizeEdited& m) {
            s.draft.never_minimize_text = std::move(m.text);
            return UiCommands::none();
          },
          [&](sm::AttentionMarksToggled& m) {
            s.draft.attention_marks = m.on;
            return UiCommands::none();
          },
          [&](sm::FocusOnAttentionToggled& m) {
            s.draft.focus_on_attention = m.on;
            return UiCommands::none();
          },
      },
      message);
}

std::expected<UiCommands, std::string> save_settings(TarvoRozu& s) {
  TZ_INFO(kHandlersTarget, "Saving settings");
  // The draft goes onto the latest configuration, so colours saved meanwhile
  // stay. A hotkey text the service could not register (ALT+F13, ALT+ENTER) is
  // refused here, as Enter in a hotkey input refuses it, instead of being
  // saved and then skipped at registration.
  // F12 alone is refused the same way: Windows keeps it.
  const ConfigEdit apply_draft = [&s](const Config& latest) -> std::expected<Config, std::string> {
    if (!hotkey_texts_valid(s.draft)) return std::unexpected(std::string(kInvalidHotkey));
    if (std::optional<std::string> kept = kept_key_error(s.draft)) return std::unexpected(std::move(*kept));
    return draft_to_config(s.draft, latest);
  };
  auto updated = s.config->update(apply_draft);
  if (!updated) {
    if (const auto* refused = std::get_if<ConfigRefused>(&updated.error())) {
      TZ_WARN(kHandlersTarget, "Config validation failed: {}", logged_reason(refused->reason, s.draft));
      s.settings_error = refused->reason;
      return std::unexpected(refused->reason);
    }
    const std::string message = std::get<AppError>(updated.error()).message();
    TZ_ERROR(kHandlersTarget, "Failed to save config: {}", message);
    std::string shown = fmt::format("Error al guardar: {}", message);
    s.settings_error = shown;
    return std::unexpected(std::move(shown));
  }
  TZ_INFO(kHandlersTarget, "Config updated in-memory");
  // The three hotkeys (same length, and position by position the same key,
  // modifiers in order and action), the options' keys and only_in_game. Keys
  // the system refused are tried again on every save: the program that held
  // one may have let it go. The hotkey thread answers with what it took
  // (on_hotkeys_registered).
  const HotkeySet bindings = hotkey_set_of(updated->current);
  if (bindings != hotkey_set_of(updated->previous) || !s.refused_keys.empty()) {
    auto reloaded = s.reload_hotkeys ? s.reload_hotkeys(bindings)
                                     : std::expected<void, std::string>(std::unexpected("Hotkey system not initialized"));
    if (reloaded) {
      ++s.pending_reloads;
      TZ_DEBUG(kHandlersTarget, "Hotkey reload sent");
    } else {
      TZ_ERROR(kHandlersTarget, "Failed to reload hotkey", log::kv("err", reloaded.error()));
    }
  }
  s.settings_error.reset();
  TZ_INFO(kHandlersTarget, "Config saved and applied (hot reload)");
  UiCommands follow;
  const Config& now = updated->current;
  if (now.x && now.y && (now.x != updated->previous.x || now.y != updated->previous.y)) {
    follow = UiCommands::move_bar(static_cast<float>(*now.x), static_cast<float>(*now.y));
  }
  // The damaged file is replaced now: its notice goes, and the panel shrinks.
  if (std::exchange(s.config_notice, std::nullopt)) follow = UiCommands::batch({std::move(follow), resize_to_layout(s)});
  return follow;
}

UiCommands on_hotkeys_registered(TarvoRozu& s, RegistrationReport report) {
  s.refused_keys = std::move(report.refused);
  const std::vector<InactiveKey> inactive = s.config ? inactive_keys(s.config->read(), s.refused_keys)
                                                     : std::vector<InactiveKey>{};
  // The panel's notice and its fields' lines come and go with the refusals.
  UiCommands resized = s.settings_open ? resize_to_layout(s) : UiCommands::none();
  if (!report.answers_reload || s.pending_reloads == 0) {
    TZ_DEBUG(kHandlersTarget, "Hotkey registrations reported", log::kv("refused", s.refused_keys.size()));
    return resized;
  }
  --s.pending_reloads;
  if (s.refused_keys.empty()) {
    TZ_INFO(kHandlersTarget, "Hotkeys reloaded successfully");
    if (s.close_after_reload && s.pending_reloads == 0 && s.settings_open) return close_saved(s);
    return resized;
  }
  for (const InactiveKey& key : inactive) {
    TZ_WARN(kHandlersTarget, "Hotkey not active", log::kv("key", key.text), log::kv("reason", log::Raw{std::string(refusal_reason_name(key.reason))}));
  }
  if (inactive.empty()) TZ_WARN(kHandlersTarget, "Hotkey not active", log::kv("count", s.refused_keys.size()));
  // The save stands (the file keeps the player's keys); the panel stays open
  // to say which keys are not active.
  s.close_after_reload = false;
  if (!s.settings_open) return resized;
  s.settings_error = inactive.empty() ? std::string("Guardado, pero hay hotkeys sin activar") : saved_but_inactive(inactive);
  return UiCommands::batch({UiCommands::keep_on_screen(true), std::move(resized)});
}

UiCommands save_character_colors(std::shared_ptr<ColorSaves> saves, CharacterColors colours) {
  saves->offer(std::move(colours));  // now, so the choices queue in the order they were made
  return UiCommands::future([saves = std::move(saves)]() -> rt::Task<std::optional<Message>> {
    saves->drain();
    co_return Message{msg::NoOp{}};
  });
}

}  // namespace tarvo
