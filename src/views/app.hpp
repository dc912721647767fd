// The user interface's state, its messages and its update rules.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "events/registry.hpp"
#include "models/window_events.hpp"
#include "models/config_draft.hpp"
#include "models/config_store.hpp"
#include "hotkeys/hotkey_service.hpp"
#include "system/elevation.hpp"
#include "views/attention.hpp"
#include "views/bar_rows.hpp"
#include "views/settings/services.hpp"
#include "views/shell/application.hpp"
#include "views/shell/commands.hpp"

namespace tarvo {

// ------------------------------------------------------------ settings messages

namespace sm {
struct OpenSettings {};
struct CloseSettings {};
struct SaveSettings {};
struct RozuOrderEdited { std::string text; };
struct PositionXEdited { std::string text; };
struct PositionYEdited { std::string text; };
struct RozuOrderSubmitted {};
struct PositionSubmitted {};
struct NextHotkeyEdited { std::string text; };
struct BackHotkeyEdited { std::string text; };
struct ExitHotkeyEdited { std::string text; };
struct NextHotkeySubmitted {};
struct BackHotkeySubmitted {};
struct ExitHotkeySubmitted {};
struct CharacterColorChosen {
  std::string name;
  std::uint8_t value = 0;  // 0: none, else 1 to 10
};
// "Más opciones": opening and closing the area, its two switches, the key of a
// character, the groups' text.
struct MoreOptionsToggled {};
struct OnlyInGameToggled { bool on = false; };
struct RestoreMinimizedToggled { bool on = false; };
struct CharacterHotkeyEdited {
  std::string name;
  std::string text;
};
struct CharacterHotkeySubmitted {};
struct CycleGroupsEdited { std::string text; };
// The bar steps aside: hidden outside the game, a show/hide key, the other
// clients minimised.
struct HideOutsideGameToggled { bool on = false; };
struct MinimizeInactiveToggled { bool on = false; };
struct ToggleBarHotkeyEdited { std::string text; };
struct ToggleBarHotkeySubmitted {};
struct NeverMinimizeEdited { std::string text; };
// A mark on the tab of a client that asks for attention; such a client
// brought to the front.
struct AttentionMarksToggled { bool on = false; };
struct FocusOnAttentionToggled { bool on = false; };
// The icon in the notification area (saved with the draft) and the start with
// Windows (applied at once: it lives in the registry, not in config.json).
struct TrayIconToggled { bool on = false; };
struct StartWithWindowsToggled { bool on = false; };
// The host has applied the choice: the check mark reads the registry again.
struct StartWithWindowsApplied {};
// "Salir": the program ends as by its Exit key.
struct ExitRequested {};
// The answer to the question a save asks when it would leave neither an Exit
// key nor the icon: "Guardar de todos modos" or "Cancelar".
struct ExitlessSaveConfirmed {};
struct ExitlessSaveCancelled {};
}  // namespace sm

using SettingsMessage =
    std::variant<sm::OpenSettings, sm::CloseSettings, sm::SaveSettings, sm::RozuOrderEdited, sm::PositionXEdited,
                 sm::PositionYEdited, sm::RozuOrderSubmitted, sm::PositionSubmitted, sm::NextHotkeyEdited,
                 sm::BackHotkeyEdited, sm::ExitHotkeyEdited, sm::NextHotkeySubmitted, sm::BackHotkeySubmitted,
                 sm::ExitHotkeySubmitted, sm::CharacterColorChosen, sm::MoreOptionsToggled, sm::OnlyInGameToggled,
                 sm::RestoreMinimizedToggled, sm::CharacterHotkeyEdited, sm::CharacterHotkeySubmitted,
                 sm::CycleGroupsEdited, sm::HideOutsideGameToggled, sm::MinimizeInactiveToggled,
                 sm::ToggleBarHotkeyEdited, sm::ToggleBarHotkeySubmitted, sm::NeverMinimizeEdited,
                 sm::AttentionMarksToggled, sm::FocusOnAttentionToggled, sm::TrayIconToggled,
                 sm::StartWithWindowsToggled, sm::StartWithWindowsApplied, sm::ExitRequested, sm::ExitlessSaveConfirmed,
                 sm::ExitlessSaveCancelled>;

// --------------------------------------------------------------------- messages

namespace msg {
struct TabClicked { WindowId id = 0; };
struct NoOp {};
struct Settings { SettingsMessage message; };
struct Bus { WindowEvent event; };
struct BusError { std::string text; };
struct WindowMoved {
  float x = 0;
  float y = 0;
};
struct DragWindow {};
struct DragReleased {};
struct MainWindowIdFetched { std::optional<shell::WindowHandle> id; };
// A client's window flashed (the shell's notice), with what was in front.
struct AttentionAsked { FlashNotice notice; };
// A switch of this program left the client behind: the system refused it.
struct SwitchRefused { WindowId id = 0; };
// The hotkey thread's report after a load or reload of the keys, or when the
// keys it holds changed.
struct HotkeysRegistered { RegistrationReport report; };
// The work area of the bar's monitor, at start and when the bar's monitor,
// its scale or its work area changed: its width in logical pixels, the scale.
struct WorkAreaChanged {
  float width = 0;
  float scale = 1.0f;
};
}  // namespace msg

using Message = std::variant<msg::TabClicked, msg::NoOp, msg::Settings, msg::Bus, msg::BusError, msg::WindowMoved,
                             msg::DragWindow, msg::DragReleased, msg::MainWindowIdFetched, msg::AttentionAsked,
                             msg::SwitchRefused, msg::HotkeysRegistered, msg::WorkAreaChanged>;
using UiCommands = shell::Commands<Message>;

// ------------------------------------------------------------------------ state

inline constexpr float kPanelMinWidth = 270.0f;
inline constexpr float kPanelBaseHeight = 310.0f;
inline constexpr float kPanelPerNamedTab = 26.0f;
inline constexpr float kPanelMinHeight = 420.0f;
// The notice about a damaged file: two lines of text above the panel's first.
inline constexpr float kPanelNoticeHeight = 34.0f;
// The line under a field whose key is not active, with the reason.
inline constexpr float kReasonLineHeight = 14.0f;
// The open "Más opciones" area: its fixed part, and one row per character key.
inline constexpr float kMoreOptionsBaseHeight = 326.0f;
inline constexpr float kMoreOptionsPerRow = 24.0f;
// The question of a save that would leave no way out but the panel's "Salir":
// its text above the two answers, in the place of the buttons' line.
inline constexpr float kExitlessQuestionHeight = 24.0f;

// A save waiting for the answer to that question: Guardar's (the panel closes
// after it) or an Enter's (the panel stays open).
enum class UnconfirmedSave { Guardar, Enter };

struct TarvoRozu {
  std::optional<shell::WindowHandle> main_window_id;
  std::vector<TabInstance> instances;
  // The client last known in front: the client in front, or while another
  // program is, the last client that was. Its tab is the one lit.
  std::optional<WindowId> front;
  // The clients whose tabs carry the attention mark, until each has been in front.
  std::map<WindowId, AttentionReason> attention;
  // What the bar made of each tab's client's integrity level, read once when
  // its tab appeared (an elevated client's tab carries the mark).
  std::map<WindowId, ElevationVerdict> elevation;
  // The elevated clients warned about, so each is warned about once, even
  // when its tab goes and comes back; one entry per such process seen.
  std::set<WindowId> elevation_warned;
  // Reads a client's level: the window system's client_elevation. Without
  // one no level is read and no tab is marked.
  std::function<ElevationVerdict(WindowId)> read_elevation;
  // Whether the program starts with Windows: the current user's Run value
  // names this program, read from the registry at each call (a value removed
  // elsewhere reads false). Without one: false. The panel's check mark reads
  // it when it is drawn anew, never from config.json.
  std::function<bool()> read_start_with_windows;
  // When a flash notice last brought its client forward (focus_on_attention).
  std::optional<AttentionClock::time_point> last_attention_focus;
  std::map<std::string, std::uint8_t> character_colors;
  std::uint64_t content_hash = 0;
  // The bar's size, in rows when the tabs pass the width of the work area
  // of its monitor (bar_room at bar_scale; 0 until the host tells it).
  float bar_width = kSettingsButtonWidth;
  float bar_height = kBarHeight;
  float bar_room = 0;
  float bar_scale = 1.0f;
  ConfigDraft draft;
  std::optional<std::string> settings_error;
  // The first line of the settings panel and a red dot on ⚙ after a start
  // that found config.json damaged, or holding keys the program does not
  // know; it goes with the next successful save.
  std::optional<std::string> config_notice;
  // The keys the system refused, as the hotkey thread last reported them: a
  // red dot on ⚙, a line at the top of the panel, each field red.
  std::vector<KeyRefusal> refused_keys;
  // A save asked for a reload and waits for the hotkey thread's answer;
  // with close_after_reload (Guardar) the panel closes once no key is refused.
  std::size_t pending_reloads = 0;
  bool close_after_reload = false;
  bool settings_open = false;
  // The "Más opciones" area of the panel: once opened it stays open, panel
  // closed and opened again, until the player closes it or the program ends.
  bool more_options_open = false;
  // The save that asks whether to leave no way out but "Salir" (see
  // kExitlessQuestionHeight); it waits until the player answers.
  std::optional<UnconfirmedSave> unconfirmed_save;
  // "Iniciar con Windows" as read_start_with_windows last said: read when
  // the panel or "Más opciones" opens and after each change, so a value
  // removed elsewhere shows the next time.
  bool start_with_windows = false;
  // Counts the Enters in the panel whose save was refused: on a new count the
  // panel puts the keyboard focus, and so its scroll, on the first red field.
  std::uint32_t refused_enters = 0;
  // The run's configuration, handed to new_app; it outlives the interface.
  ConfigStore* config = nullptr;
  std::shared_ptr<WindowBus> bus;
  // Re-registers the hotkeys after a save: the hotkey service's reload, which
  // fails with "Hotkey system not initialized" while the service is not up.
  HotkeyReloadFn reload_hotkeys;
  // The background colour saves, one after another, into `config`.
  std::shared_ptr<ColorSaves> color_saves;
};

// The width of one row of `tabs` tabs and ⚙.
float bar_width_for(std::size_t tabs);
// The bar's rows for its tabs in the work area the host last told.
BarLayout bar_layout_of(const TarvoRozu& state);

// Lights the tab of `front` and unlights every other one; returns whether a
// mark changed. The bar shows one lit tab whatever marks the registry's list
// or an event carried.
bool light_front_tab(std::vector<TabInstance>& instances, std::optional<WindowId> front);

// Hash of what the tab bar shows: ids, active marks, character names, colours.
std::uint64_t content_hash(const std::vector<TabInstance>& instances,
                           const std::map<std::string, std::uint8_t>& character_colors);

struct Size {
  float width = 0;
  float height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

Size layout_size(const TarvoRozu& state);
// The characters with a key row in "Más opciones": the tabs' names in tab
// order, then the names the draft has a key text for, each once.
std::vector<std::string> character_key_names(const TarvoRozu& state);
UiCommands resize_to_layout(const TarvoRozu& state);

// Shows `list` in tab order (the store's current rozu_order); when what
// the bar shows changed, updates the hash and the bar width and resizes.
UiCommands apply_instances(TarvoRozu& state, std::vector<TabInstance> list);

// The panel's line about a damaged file.
std::string damage_notice(const ConfigDamage& damage);
// The panel's line about keys of the file the program does not know (none:
// no line): the one key, or how many there are and the first.
std::optional<std::string> unknown_keys_notice(const std::vector<UnknownKeyFound>& found);
// Whether ⚙ carries the red dot: a damaged file, or a key the system refused.
bool has_settings_notice(const TarvoRozu& state);

// Truncation toward zero, saturating at the 32-bit range; NaN gives 0.
std::int32_t to_i32_saturating(float value);

// The initial state (colours and draft from the configuration, the colour
// saves into `config`, `front` the process in front at start) and the start-up
// task: the main window query (the registry list arrives first on the bus
// stream).
std::pair<TarvoRozu, UiCommands> new_app(ConfigStore& config, std::shared_ptr<WindowBus> bus,
                                         std::optional<WindowId> front = std::nullopt);

UiCommands update(TarvoRozu& state, Message message);

std::vector<shell::Subscription<Message>> subscription(const TarvoRozu& state);

struct TarvoRozuApp {
  using Message = tarvo::Message;
  using State = TarvoRozu;
  static UiCommands update(State& state, Message message) { return tarvo::update(state, std::move(message)); }
  static std::vector<shell::Subscription<Message>> subscriptions(const State& state) { return subscription(state); }
};

}  // namespace tarvo
