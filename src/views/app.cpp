/*
 * Turns each message into changes of one TarvoRozu state and the commands the host then runs.
 * new_app builds the first state and asks for the main window; from there update dispatches by
 * message type, passing window events to on_bus_event and panel messages to handle_settings. An
 * arriving tab or a refreshed list goes through ordering, elevation and lighting, then hash and
 * bar size, before a resize is computed, because layout_size reads the size that fit_bar stored.
 * The stored content_hash lets a refreshed list that shows nothing new end without a resize.
 */
#include "views/app.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/escape.hpp"
#include "base/unicode.hpp"
#include "events/tab_order.hpp"
#include "log/logging.hpp"
#include "models/title.hpp"
#include "runtime/runtime.hpp"
#include "system/window_system.hpp"
#include "base/visit.hpp"
#include "views/settings/handlers.hpp"
#include "views/settings/key_notes.hpp"

namespace tarvo {

namespace {

constexpr const char* kAppTarget = "tarvo_rozu::gui";

// FNV-1a, 64 bits.
struct Hasher {
  std::uint64_t h = 14695981039346656037ull;
  void bytes(const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      // The XOR comes before the multiply, which is what makes this the 1a variant. The product
      // wraps modulo 2^64, which is well defined for an unsigned type.
      h ^= p[i];
      h *= 1099511628211ull;
    }
  }
  // Feeds the eight bytes in the machine's own order, so hashes are comparable within a run but
  // not across machines of different endianness.
  void u64(std::uint64_t v) { bytes(&v, sizeof v); }
  void text(const std::string& s) {
    // The length goes first so that neighbouring texts can't run together: "ab", "c" feeds 2, ab,
    // 1, c, while "a", "bc" feeds 1, a, 2, bc.
    u64(s.size());
    bytes(s.data(), s.size());
  }
};

// Dereferences s.config without a test, so any path that reorders tabs needs the store that
// new_app sets.
std::vector<std::string> current_rozu_order(const TarvoRozu& s) { return s.config->read().rozu_order; }

// Call this after changing ids, lit marks, names or colours in place. With a stale hash,
// apply_instances would misjudge whether the next list differs.
void rehash(TarvoRozu& s) { s.content_hash = content_hash(s.instances, s.character_colors); }

// The bar's size for its tabs, in rows when they pass the work area's width.
void fit_bar(TarvoRozu& s) {
  // Only stores the size: the window follows when the caller returns resize_to_layout, which reads
  // these fields, so this has to run first.
  const BarLayout layout = bar_layout_of(s);
  if (layout.height != s.bar_height) {
    TZ_DEBUG(kAppTarget, "Bar rows changed", log::kv("rows", layout.rows), log::kv("per_row", layout.columns));
  }
  s.bar_width = layout.width;
  s.bar_height = layout.height;
}

// The pointer goes into s.instances, so it must not be used after that vector is grown, erased
// from or reassigned. Null means no tab has the id.
const TabInstance* tab_of(const TarvoRozu& s, WindowId id) {
  const auto it = std::find_if(s.instances.begin(), s.instances.end(), [&](const TabInstance& t) { return t.id == id; });
  return it == s.instances.end() ? nullptr : &*it;
}

// A client that has been in front has been seen: its mark goes.
void clear_attention(TarvoRozu& s, WindowId id) {
  if (s.attention.erase(id) != 0) TZ_DEBUG(kAppTarget, "Attention mark cleared", log::kv("pid", id));
}

// Both an empty id and a client whose level was not read count as not elevated.
bool is_elevated(const TarvoRozu& s, std::optional<WindowId> id) {
  if (!id) return false;
  const auto it = s.elevation.find(*id);
  return it != s.elevation.end() && it->second.elevated;
}

// Reads the level of each client whose tab is new (a list refreshed again
// asks nothing) and warns once about each elevated one (by its process id:
// no character name at the default level); the tabs that went are forgotten.
void follow_elevation(TarvoRozu& s) {
  std::erase_if(s.elevation, [&](const auto& entry) { return tab_of(s, entry.first) == nullptr; });
  if (!s.read_elevation) return;
  for (const TabInstance& tab : s.instances) {
    if (s.elevation.contains(tab.id)) continue;
    const ElevationVerdict verdict = s.read_elevation(tab.id);
    s.elevation.emplace(tab.id, verdict);
    // The insertion reports false for an id already in the set, so a client whose tab goes and
    // comes back has its level read again but brings no second warning. For a client that isn't
    // elevated the && stops first and the set stays untouched.
    if (verdict.elevated && s.elevation_warned.insert(tab.id).second) {
      TZ_WARN(kAppTarget,
              "A client runs as administrator, above this program: switches to and from it may be refused; start "
              "this program as administrator too",
              log::kv("pid", tab.id), log::kv("reason", verdict.reason));
    }
  }
}

// Brings a client forward as a tab click does: the host first, then the
// focus report after the client's grace.
UiCommands switch_to(TarvoRozu& s, WindowId id) {
  // The lit tab stands for the client being left, and stays empty when none is lit. The mark isn't
  // moved here: that happens when a FocusChanged event reaches on_bus_event.
  std::optional<WindowId> previous;
  for (const auto& t : s.instances) {
    if (t.active) {
      previous = t.id;
      break;
    }
  }
  if (s.bus) log::WakeWriterLater::hand_over();
  // A focus change reported from here on (while the client comes
  // forward or during the grace) is newer than this one.
  const std::uint64_t seen = s.bus ? s.bus->focus_reports() : 0;
  // The captures are values and none refers to s, since the task goes on after this function has
  // returned. They live in the closure object, not in the coroutine's frame, so the closure has to
  // outlive the coroutine.
  UiCommands report = UiCommands::future([bus = s.bus, seen, previous, id]() -> rt::Task<std::optional<Message>> {
    if (!bus) co_return Message{msg::NoOp{}};
    co_await rt::sleep_for(kActivationGrace);  // the client activates first
    // Built after the wait, so its scope spans the report and not the grace period.
    const log::WakeWriterLater wake_after;
    auto reported = bus->report_focus_change_since(seen, previous, id);
    if (reported) co_return Message{msg::NoOp{}};
    co_return Message{msg::BusError{fmt::format("Failed to report focus change: {}", reported.error().message())}};
  });
  // The flag is true only with a bus: without one the task above ends as NoOp and no report comes.
  return UiCommands::batch({UiCommands::focus_window(id, /*report_follows=*/s.bus != nullptr), std::move(report)});
}

UiCommands on_bus_event(TarvoRozu& s, WindowEvent event) {
  // Titles and character names only ever at DEBUG. Every window closed on
  // the desktop arrives here, many a second on a busy one: a close of a window
  // without a tab changes nothing and is logged at DEBUG only.
  const auto* closed = std::get_if<ev::WindowClosed>(&event);
  // Worked out once before the visit, because it sets the log level both here and in the close
  // handler, and the tab is gone once that handler has run.
  const bool closes_a_tab = closed != nullptr && tab_of(s, closed->window_id) != nullptr;
  if (closed == nullptr || closes_a_tab) TZ_INFO(kAppTarget, "Window event received: {}", to_redacted_diag(event));
  TZ_DEBUG(kAppTarget, "Window event received: {}", to_diag(event));
  // The event is this function's own, so the handlers may move titles and instances out of it.
  // That is why the two log lines above have to come first.
  return std::visit(
      overloaded{
          [&](ev::WindowDetected& e) -> UiCommands {
            TZ_DEBUG(kAppTarget, "Window detected: '{}' (ID: {})", e.instance.title, e.instance.id);
            // A second report of a listed id leaves the tabs, their order and front as they are.
            for (const auto& t : s.instances) {
              if (t.id == e.instance.id) {
                TZ_DEBUG(kAppTarget, "Window already exists in UI: ID {}", e.instance.id);
                return UiCommands::none();
              }
            }
            // Tabs whose windows the registry no longer holds are stale.
            const auto snapshot = s.bus ? s.bus->try_window_snapshot() : std::vector<TabInstance>{};
            // An empty snapshot prunes nothing. Without a bus it says nothing about which windows
            // exist, and taken literally it would drop every tab.
            if (!snapshot.empty()) {
              // With tabs 10, 20, 30 and a snapshot of 20, 30, 40, stale becomes 10 alone. The 40
              // isn't added here, since only the event's own instance joins the list.
              std::vector<WindowId> stale;
              for (const auto& t : s.instances) {
                const bool known =
                    std::any_of(snapshot.begin(), snapshot.end(), [&](const TabInstance& k) { return k.id == t.id; });
                if (!known) stale.push_back(t.id);
              }
              if (!stale.empty()) {
                TZ_DEBUG(kAppTarget, "Removing {} stale instance(s) on WindowDetected reconcile: {}", stale.size(),
                         diag::of(stale));
                std::erase_if(s.instances, [&](const TabInstance& t) {
                  return std::find(stale.begin(), stale.end(), t.id) != stale.end();
                });
              }
            }
            // Copied because the instance is moved from below, while the log line still needs the
            // id.
            const WindowId id = e.instance.id;
            // An arriving client becomes front only while none is known; otherwise its own active
            // mark is overruled by light_front_tab below.
            if (!s.front && e.instance.active) s.front = id;
            s.instances.push_back(std::move(e.instance));
            s.instances = apply_rozu_order(s.instances, current_rozu_order(s));
            light_front_tab(s.instances, s.front);
            follow_elevation(s);
            // Has to follow the reordering and the lighting, as the hash covers tab sequence and
            // active marks. Taken earlier, an identical list arriving next could look changed.
            rehash(s);
            TZ_INFO(kAppTarget, "Added new window: '{}' (ID: {})", "<redacted>", id);
            fit_bar(s);
            return resize_to_layout(s);
          },
          [&](ev::WindowClosed& e) -> UiCommands {
            if (closes_a_tab) {
              TZ_INFO(kAppTarget, "Window closed: ID {} - Current instances: {}", e.window_id, s.instances.size());
            } else {
              TZ_DEBUG(kAppTarget, "Window closed: ID {} - Current instances: {}", e.window_id, s.instances.size());
            }
            const auto removed = std::erase_if(s.instances, [&](const TabInstance& t) { return t.id == e.window_id; });
            // Both maps are cleared even when no tab matched; erasing an absent key does nothing.
            s.attention.erase(e.window_id);
            s.elevation.erase(e.window_id);
            if (removed == 0) {
              TZ_DEBUG(kAppTarget, "Window ID {} not found in UI instances", e.window_id);
              return UiCommands::none();
            }
            rehash(s);
            fit_bar(s);
            TZ_INFO(kAppTarget, "Removed window: '{}' (ID: {})", "<redacted>", e.window_id);
            return resize_to_layout(s);
          },
          [&](ev::FocusChanged& e) -> UiCommands {
            TZ_DEBUG(kAppTarget, "Focus changed to window ID: {}", e.current_id);
            // The client named is in front now, whatever the event says was
            // before it: every other tab goes dark.
            s.front = e.current_id;
            clear_attention(s, e.current_id);
            if (tab_of(s, e.current_id) == nullptr) TZ_DEBUG(kAppTarget, "Focus target {} not in UI yet", e.current_id);
            // The hash is renewed only if a mark moved. No resize follows, because layout_size
            // doesn't depend on which tab is lit.
            if (light_front_tab(s.instances, s.front)) rehash(s);
            return UiCommands::none();
          },
          [&](ev::TitleChanged& e) -> UiCommands {
            TZ_INFO(kAppTarget, "\xF0\x9F\x93\x9D Window {} title changed: '{}' \xE2\x86\x92 '{}'", e.window_id,
                    "<redacted>", "<redacted>");
            for (auto& t : s.instances) {
              if (t.id != e.window_id) continue;
              // The name is extracted before the title is moved away; the other way round it would
              // read a moved-from string.
              t.char_name = extract_char_name(e.new_title);
              t.title = std::move(e.new_title);
              rehash(s);
              TZ_INFO(kAppTarget, "Updated instance {} with new title: '{}'", e.window_id, "<redacted>");
              // A title can gain or lose a character name, which changes the height of an open
              // panel. The bar is fitted from the number of tabs, the room and the scale, so
              // fit_bar isn't needed.
              return resize_to_layout(s);
            }
            TZ_DEBUG(kAppTarget, "TitleChanged for window {} not in UI (bus will synthesize WindowDetected if needed)",
                     e.window_id);
            return UiCommands::none();
          },
          [&](ev::RefreshRequested&) -> UiCommands {
            TZ_INFO(kAppTarget, "Refresh requested (legacy) - reactive system handles updates automatically");
            return UiCommands::none();
          },
          [&](ev::WindowListRefreshed& e) -> UiCommands {
            TZ_DEBUG(kAppTarget, "Window list refreshed: {} instances", e.instances.size());
            return apply_instances(s, std::move(e.instances));
          },
          [&](ev::ShowWindowRequested& e) -> UiCommands {
            TZ_INFO(kAppTarget, "Show window requested: ID {}", e.window_id);
            // Only brings the window forward: no report task goes with it as in switch_to, and the
            // flag says so.
            return UiCommands::focus_window(e.window_id, /*report_follows=*/false);
          },
          [&](ev::WindowShown& e) -> UiCommands {
            TZ_INFO(kAppTarget, "Window {} shown successfully", e.window_id);
            return UiCommands::none();
          },
          [&](ev::ShowWindowFailed& e) -> UiCommands {
            TZ_ERROR(kAppTarget, "Failed to show window {}: {}", e.window_id, e.error);
            return UiCommands::none();
          },
          [&](ev::TabOrderChanged& e) -> UiCommands {
            // The event moves no tab itself: apply_rozu_order is given the store's saved order,
            // not this one.
            TZ_INFO(kAppTarget, "Tab order changed: {}", diag::of(e.new_order));
            return UiCommands::none();
          },
          [&](ev::SystemError& e) -> UiCommands {
            TZ_ERROR(kAppTarget, "System error during {}: {}", e.operation, e.error);
            return UiCommands::none();
          },
      },
      event);
}

}  // namespace

float bar_width_for(std::size_t tabs) { return kTabWidth * static_cast<float>(tabs) + kSettingsButtonWidth; }

BarLayout bar_layout_of(const TarvoRozu& s) { return bar_layout(s.instances.size(), s.bar_room, s.bar_scale); }

bool light_front_tab(std::vector<TabInstance>& instances, std::optional<WindowId> front) {
  bool changed = false;
  for (auto& t : instances) {
    // An empty front leaves every tab dark. With marks on tabs 1 and 2 and front 2, tab 1 goes
    // dark, tab 2 stays lit and the result is true.
    const bool lit = front && t.id == *front;
    // Compared before the assignment below overwrites the old mark, and kept once true, so one
    // changed tab is enough.
    changed = changed || t.active != lit;
    t.active = lit;
  }
  return changed;
}

// Sequence counts: the same tabs in another order feed different bytes. Titles aren't fed in, so a
// new title with the same character name leaves the hash as it was.
std::uint64_t content_hash(const std::vector<TabInstance>& instances,
                           const std::map<std::string, std::uint8_t>& character_colors) {
  Hasher h;
  // The count marks where the tabs end and the colours begin, so data of one kind can't pass for
  // the other.
  h.u64(instances.size());
  for (const auto& t : instances) {
    h.u64(t.id);
    h.u64(t.active ? 1 : 0);
    // The flag tells a tab without a name (0) from one with an empty name (1, then length 0).
    h.u64(t.char_name ? 1 : 0);
    if (t.char_name) h.text(*t.char_name);
  }
  h.u64(character_colors.size());
  for (const auto& [name, value] : character_colors) {  // std::map: ascending by name
    h.text(name);
    h.u64(value);
  }
  return h.h;
}

Size layout_size(const TarvoRozu& s) {
  // With the panel closed the window is just the bar; the sums below apply only while it is open.
  if (!s.settings_open) return {s.bar_width, s.bar_height};
  // Counts tabs, not distinct names: two tabs with the same name count twice here but give one row
  // in character_key_names.
  std::size_t named = 0;
  for (const auto& t : s.instances) {
    if (t.char_name) ++named;
  }
  // The minimum applies before the extras, so each of those adds its full height. Three named tabs
  // give 310 + 78 = 388, raised to 420; five give 310 + 130 = 440.
  float panel = std::max(kPanelBaseHeight + kPanelPerNamedTab * static_cast<float>(named), kPanelMinHeight);
  if (s.config_notice) panel += kPanelNoticeHeight;
  // Only whether there is a notice matters here, not its text. Without a store the check runs on
  // an empty list.
  if (inactive_keys_notice(s.config ? inactive_keys(s.config->read(), s.refused_keys) : std::vector<InactiveKey>{})) {
    panel += kPanelNoticeHeight;
  }
  panel += kReasonLineHeight *
           static_cast<float>(refused_field_count(s.draft, s.refused_keys, character_key_names(s), s.more_options_open));
  if (s.unconfirmed_save) panel += kExitlessQuestionHeight;
  if (s.more_options_open) {
    // Two distinct names add 326 + 2 × 24 = 374.
    panel += kMoreOptionsBaseHeight + kMoreOptionsPerRow * static_cast<float>(character_key_names(s).size());
  }
  // A bar narrower than 270 is widened to that for the panel; a wider one sets the width itself.
  return {std::max(s.bar_width, kPanelMinWidth), panel + s.bar_height};
}

std::vector<std::string> character_key_names(const TarvoRozu& s) {
  std::vector<std::string> names;
  const auto add = [&](const std::string& name) {
    // The linear search keeps the order of first appearance, which a sorted set would lose. Tabs
    // A, B, A with draft rows B, C give A, B, C.
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
  };
  for (const auto& t : s.instances) {
    if (t.char_name) add(*t.char_name);
  }
  for (const auto& row : s.draft.character_hotkey_texts) add(row.name);
  return names;
}

UiCommands resize_to_layout(const TarvoRozu& s) {
  const Size size = layout_size(s);
  return UiCommands::resize(size.width, size.height);
}

UiCommands apply_instances(TarvoRozu& s, std::vector<TabInstance> list) {
  // Before any focus change, the list's mark names the client in front (the
  // one discovery found there).
  if (!s.front) {
    // Has to be read before light_front_tab rewrites the marks. If no entry is marked, front stays
    // empty and every tab ends up dark.
    const auto marked = std::find_if(list.begin(), list.end(), [](const TabInstance& t) { return t.active; });
    if (marked != list.end()) s.front = marked->id;
  }
  s.instances = apply_rozu_order(list, current_rozu_order(s));
  // Runs once the new list is in place, because tab_of searches s.instances; earlier it would
  // judge the marks by the old tabs.
  std::erase_if(s.attention, [&](const auto& mark) { return tab_of(s, mark.first) == nullptr; });
  follow_elevation(s);
  light_front_tab(s.instances, s.front);
  const std::uint64_t hash = content_hash(s.instances, s.character_colors);
  // Tabs, marks and elevation are already up to date, so leaving here skips only the size work.
  // The names and the number of tabs are part of the hash, so an unchanged one gives no new reason
  // to refit the bar.
  if (hash == s.content_hash) return UiCommands::none();
  s.content_hash = hash;
  fit_bar(s);
  return resize_to_layout(s);
}

std::string damage_notice(const ConfigDamage& d) {
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the a
  // and d of "ado" would become part of \xB1.
  std::string text = "config.json estaba da\xC3\xB1" "ado";
  // A line of 0 leaves the position out of the text.
  if (d.line > 0) text += fmt::format(" (l\xC3\xADnea {}, columna {})", d.line, d.column);
  text += ": se usan los valores por defecto. ";
  text += d.backup.empty() ? std::string("No se pudo guardar una copia.") : fmt::format("Copia: {}", d.backup);
  return text;
}

namespace {

// A key's name as the notice shows it: on its line (a control character
// shows as U+FFFD) and short enough for the notice's two lines.
std::string notice_key_name(std::string_view name) {
  constexpr std::size_t kMostShown = 24;
  // Decoded to code points first, so the cut below counts characters and can't split a multibyte
  // sequence.
  const std::vector<char32_t> chars = text::decode_utf8(name);
  std::string shown;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // A name of 24 characters is shown whole. One of 25 shows its first 23, and the ellipsis takes
    // the 24th place.
    if (i + 1 == kMostShown && chars.size() > kMostShown) {
      shown += "\xE2\x80\xA6";  // …
      break;
    }
    text::append_utf8(shown, chars[i] < 0x20 || chars[i] == 0x7F ? U'\uFFFD' : chars[i]);
  }
  return shown;
}

}  // namespace

std::optional<std::string> unknown_keys_notice(const std::vector<UnknownKeyFound>& found) {
  if (found.empty()) return std::nullopt;
  const UnknownKeyFound& first = found.front();
  std::string text = found.size() == 1 ? std::string("config.json: clave desconocida")
                                       : fmt::format("config.json: {} claves desconocidas, la primera", found.size());
  text += fmt::format(" \"{}\" (l\xC3\xADnea {}, columna {})", notice_key_name(first.name), first.line, first.column);
  text += first.suggestion.empty() ? std::string(", se ignora")
                                   : fmt::format(", \xC2\xBFquiso decir \"{}\"?", first.suggestion);
  return text;
}

bool has_settings_notice(const TarvoRozu& s) { return s.config_notice || !s.refused_keys.empty(); }

std::int32_t to_i32_saturating(float value) {
  // NaN is tested first because it compares false with both limits and would reach the cast, whose
  // result is undefined for it.
  if (std::isnan(value)) return 0;
  // The limit is 2^31, which a float holds exactly, unlike the largest 32-bit integer. The next
  // float below it is 2147483520, so whatever passes both tests fits the cast.
  if (value >= 2147483648.0f) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);  // truncates toward zero
}

std::pair<TarvoRozu, UiCommands> new_app(ConfigStore& config, std::shared_ptr<WindowBus> bus,
                                         std::optional<WindowId> front) {
  TarvoRozu s;
  s.front = front;
  // One copy feeds both the colours and the draft, so the two start from the same configuration.
  const Config current = config.read();
  // There is room for one notice, and damage comes before unknown keys.
  if (config.load_damage()) {
    s.config_notice = damage_notice(*config.load_damage());
  } else {
    s.config_notice = unknown_keys_notice(config.unknown_keys());
  }
  s.character_colors = current.character_colors;
  s.draft = draft_from_config(current);
  s.config = &config;
  s.color_saves = std::make_shared<ColorSaves>(config);
  s.bus = bus;

  // The registry's list comes through the bus stream, ahead of its events.
  auto window_query = UiCommands::fetch_oldest(
      [](std::optional<shell::WindowHandle> id) { return Message{msg::MainWindowIdFetched{id}}; });
  // The state leaves with no tabs and a content_hash of 0, which the first applied list replaces.
  // read_elevation is still empty too, and follow_elevation reads no level until it is set.
  return {std::move(s), std::move(window_query)};
}

UiCommands update(TarvoRozu& s, Message message) {
  // The message is this function's own copy, so handlers may move the report, the event or the
  // settings message out of it. Each alternative of Message needs a handler here, or the visit
  // doesn't compile.
  return std::visit(
      overloaded{
          [&](msg::TabClicked& m) -> UiCommands {
            // The line is written after the client's activation: the report wakes the writer.
            const log::WakeWriterLater wake_later;
            TZ_INFO(kAppTarget, "Tab clicked: {}", m.id);
            return switch_to(s, m.id);
          },
          [&](msg::AttentionAsked& m) -> UiCommands {
            // Without a store, a default Config supplies the two attention switches.
            const Config config = s.config ? s.config->read() : Config{};
            const FlashNotice& notice = m.notice;
            const AttentionScene scene{
                .marks_on = config.attention_marks,
                .focus_on = config.focus_on_attention,
                .is_client = tab_of(s, notice.id) != nullptr,
                .client_in_front = notice.foreground && tab_of(s, *notice.foreground) != nullptr,
                .panel_open = s.settings_open,
                .last_focus = s.last_attention_focus,
            };
            const AttentionVerdict verdict = judge_flash(notice, scene);
            TZ_DEBUG(kAppTarget, "Client asked for attention", log::kv("pid", notice.id), log::kv("mark", verdict.mark),
                     log::kv("bring", verdict.bring));
            // Marking and bringing forward are handled separately. A mark set here stays through
            // the switch and goes when FocusChanged names the client.
            if (verdict.mark) s.attention[notice.id] = AttentionReason::Flashed;
            if (!verdict.bring) return UiCommands::none();
            // Set only when a client is brought forward, so a flash that merely leaves a mark
            // doesn't move the time that later flashes are judged against.
            s.last_attention_focus = notice.at;
            const log::WakeWriterLater wake_later;
            return switch_to(s, notice.id);
          },
          [&](msg::SwitchRefused& m) -> UiCommands {
            // May be null if the client's tab has gone. In the reason below, the client in front
            // counts as elevated only when it is a different one, so a refused client's own level
            // isn't counted twice.
            const TabInstance* tab = tab_of(s, m.id);
            // The client in front when the switch began is still the one in front.
            const std::string_view likely =
                refusal_likely_reason(is_elevated(s, m.id), s.front != m.id && is_elevated(s, s.front));
            // A missing tab and a tab without a character name both appear in the log as "-".
            const std::string name = tab && tab->char_name ? *tab->char_name : std::string("-");
            if (likely.empty()) {
              TZ_WARN(kAppTarget, "The system kept a client behind: the switch to it was refused", log::kv("pid", m.id),
                      log::kv("name", name));
            } else {
              TZ_WARN(kAppTarget, "The system kept a client behind: the switch to it was refused", log::kv("pid", m.id),
                      log::kv("name", name), log::kv("likely_reason", likely));
            }
            // Without this test, a client whose tab has gone would leave a mark that no tab shows.
            if (tab) s.attention[m.id] = AttentionReason::Refused;
            return UiCommands::none();
          },
          [&](msg::HotkeysRegistered& m) -> UiCommands { return on_hotkeys_registered(s, std::move(m.report)); },
          [&](msg::WorkAreaChanged& m) -> UiCommands {
            // A repeated report ends here. Exact comparison of the floats is enough, since the
            // stored values are plain copies of an earlier report.
            if (m.width == s.bar_room && m.scale == s.bar_scale) return UiCommands::none();
            s.bar_room = m.width;
            s.bar_scale = m.scale;
            // Taken before fit_bar overwrites the size: new room need not change the layout, and
            // the comparison below then spares the resize.
            const Size before{s.bar_width, s.bar_height};
            fit_bar(s);
            TZ_DEBUG(kAppTarget, "Work area of the bar's monitor", log::kv("width", m.width), log::kv("scale", m.scale));
            if (Size{s.bar_width, s.bar_height} == before) return UiCommands::none();
            return resize_to_layout(s);
          },
          [&](msg::NoOp&) -> UiCommands { return UiCommands::none(); },
          [&](msg::Settings& m) -> UiCommands { return handle_settings(s, std::move(m.message)); },
          [&](msg::BusError& m) -> UiCommands {
            TZ_ERROR(kAppTarget, "Event bus error: {}", m.text);
            return UiCommands::none();
          },
          [&](msg::Bus& m) -> UiCommands { return on_bus_event(s, std::move(m.event)); },
          [&](msg::WindowMoved& m) -> UiCommands {
            // With the panel closed, a move leaves the draft's position texts alone.
            if (s.settings_open) {
              // The fraction is dropped toward zero, so -7.9 becomes the text -7.
              s.draft.x_text = std::to_string(to_i32_saturating(m.x));
              s.draft.y_text = std::to_string(to_i32_saturating(m.y));
            }
            return UiCommands::none();
          },
          [&](msg::DragWindow&) -> UiCommands { return UiCommands::drag(s.main_window_id); },
          [&](msg::DragReleased&) -> UiCommands { return handle_settings(s, sm::SaveSettings{}); },
          [&](msg::MainWindowIdFetched& m) -> UiCommands {
            // DragWindow passes this id on, so a drag before the query's answer goes out with an
            // empty one.
            s.main_window_id = m.id;
            return UiCommands::none();
          },
      },
      message);
}

}  // namespace tarvo
