/*
 * Carries out a hotkey's action on the open tabs. `switch_window` takes the published tabs, sorts
 * them by the configured order and has `choose_bound_target` pick the one to focus. It then
 * focuses that window and sets a timer, whose handler reports the change later. The choosing
 * functions work only on the lists handed to them, so they can be tested without windows.
 */
#include "hotkeys/switching.hpp"

#include <algorithm>

#include <asio/steady_timer.hpp>

#include "base/escape.hpp"
#include "base/visit.hpp"
#include "events/tab_order.hpp"
#include "log/locks.hpp"
#include "log/logging.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kSwitchingTarget = "tarvo_rozu::hotkey";

log::Raw switched_action_field(const BoundAction& action) { return log::Raw{std::string(bound_action_name(action))}; }

// The place in `ordered` of the foreground window when it is one of the
// tabs, otherwise of the first one marked active.
std::optional<std::size_t> current_index(const std::vector<TabInstance>& ordered, std::optional<WindowId> foreground) {
  // The end iterator stands for "not found" in both searches, so a foreground window that is no
  // tab falls through to the active mark.
  auto current = ordered.end();
  if (foreground) {
    current = std::find_if(ordered.begin(), ordered.end(), [&](const TabInstance& t) { return t.id == *foreground; });
  }
  if (current == ordered.end()) {
    current = std::find_if(ordered.begin(), ordered.end(), [](const TabInstance& t) { return t.active; });
  }
  if (current == ordered.end()) return std::nullopt;
  return static_cast<std::size_t>(current - ordered.begin());
}

// The id of that tab.
std::optional<WindowId> current_id(const std::vector<TabInstance>& ordered, std::optional<WindowId> foreground) {
  const std::optional<std::size_t> i = current_index(ordered, foreground);
  if (!i) return std::nullopt;
  return ordered[*i].id;
}

}  // namespace

std::optional<SwitchTarget> choose_switch_target(const std::vector<TabInstance>& ordered, HotkeyAction action,
                                                 std::optional<WindowId> foreground) {
  if (ordered.empty()) return std::nullopt;
  const std::size_t n = ordered.size();
  const std::optional<std::size_t> current = current_index(ordered, foreground);
  // With no current tab, both directions start at the first one, and the previous id stays empty.
  if (!current) return SwitchTarget{std::nullopt, ordered[0].id};
  const std::size_t i = *current;
  // Adding n first keeps the unsigned index from wrapping below zero. With three tabs, back from 0
  // gives (0 + 3 - 1) % 3 = 2, and forward from 2 gives 3 % 3 = 0. A single tab is its own target.
  // Any action but BackWindow steps forward.
  const std::size_t target = action == HotkeyAction::BackWindow ? (i + n - 1) % n : (i + 1) % n;
  return SwitchTarget{ordered[i].id, ordered[target].id};
}

// The result follows the order of `members`, not of the tabs, so a group cycles in its own order.
// Members B, X, A, B with tabs A and B open give B, A: X has no tab, and the second B is already
// taken.
std::vector<TabInstance> group_tabs(const std::vector<TabInstance>& ordered, const std::vector<std::string>& members) {
  std::vector<TabInstance> out;
  for (const std::string& member : members) {
    const auto tab = std::find_if(ordered.begin(), ordered.end(),
                                  [&](const TabInstance& t) { return t.char_name && *t.char_name == member; });
    if (tab == ordered.end()) continue;
    const bool taken = std::any_of(out.begin(), out.end(), [&](const TabInstance& t) { return t.id == tab->id; });
    if (!taken) out.push_back(*tab);
  }
  return out;
}

// Lists each window once, in the order of `tabs`, leaving out the chosen window and the names in
// `never_minimize`, which must match exactly.
std::vector<WindowId> clients_to_minimize(const std::vector<TabInstance>& tabs, WindowId chosen,
                                          const std::vector<std::string>& never_minimize) {
  std::vector<WindowId> out;
  for (const TabInstance& t : tabs) {
    if (t.id == chosen || !t.char_name) continue;  // the login screen has no name
    if (std::find(never_minimize.begin(), never_minimize.end(), *t.char_name) != never_minimize.end()) continue;
    if (std::find(out.begin(), out.end(), t.id) == out.end()) out.push_back(t.id);
  }
  return out;
}

FocusOptions focus_options(const Config& config, const std::vector<TabInstance>& tabs, WindowId chosen) {
  FocusOptions options;
  // A client minimised by the option comes back whatever restore_minimized says.
  options.restore_minimized = config.restore_minimized || config.minimize_inactive;
  // With the option off, `minimize_after` keeps its default.
  if (config.minimize_inactive) options.minimize_after = clients_to_minimize(tabs, chosen, config.never_minimize);
  return options;
}

// Each kind of action finds its target differently: a plain step walks all the tabs, a character
// is looked up by exact name, and a cycle step walks its group only. An empty result means that
// there is nothing to switch to.
std::optional<SwitchTarget> choose_bound_target(const std::vector<TabInstance>& ordered, const BoundAction& action,
                                                std::optional<WindowId> foreground) {
  return std::visit(
      overloaded{
          [&](const HotkeyAction& a) { return choose_switch_target(ordered, a, foreground); },
          [&](const FocusCharacter& c) -> std::optional<SwitchTarget> {
            const auto tab = std::find_if(ordered.begin(), ordered.end(),
                                          [&](const TabInstance& t) { return t.char_name && *t.char_name == c.name; });
            if (tab == ordered.end()) return std::nullopt;
            return SwitchTarget{current_id(ordered, foreground), tab->id};
          },
          [&](const CycleStep& g) -> std::optional<SwitchTarget> {
            const auto step = g.back ? HotkeyAction::BackWindow : HotkeyAction::NextWindow;
            // The current tab is sought within the group here. With tabs A, B, C, a group of B and
            // C, and A both in front and the one marked active, no member is current, so either
            // direction goes to B.
            const std::optional<SwitchTarget> within = choose_switch_target(group_tabs(ordered, g.members), step, foreground);
            if (!within) return std::nullopt;
            // The previous tab is looked up among all tabs, because `within` has none when the
            // window left behind is outside the group. In the example above it is A.
            return SwitchTarget{current_id(ordered, foreground), within->target_id};
          },
          [&](const ToggleBar&) -> std::optional<SwitchTarget> { return std::nullopt; },
      },
      action);
}

void end_program() { exit_process(0, std::chrono::milliseconds(100)); }

void switch_window(const QueuedAction& action, const HotkeyContext& context, std::optional<WindowId> foreground) {
  // Handled before the tabs are read, so it works with none open.
  if (const auto* a = std::get_if<HotkeyAction>(&action.action); a && *a == HotkeyAction::Exit) {
    // The press's "Processing hotkey action" line is queued already; it reaches the file.
    end_program();
  }
  // The lines of a switch are written after the client's activation: the
  // focus report wakes the writer. Without a switch, the caller's scope does.
  const log::WakeWriterLater wake_later;
  // Holding the pointer keeps the list alive for as long as `snapshot` refers to it.
  const std::shared_ptr<const std::vector<TabInstance>> published = context.window_bus->published_windows();
  const std::vector<TabInstance>& snapshot = *published;
  TZ_TRACE(kSwitchingTarget, "Processing window switching", log::kv("count", snapshot.size()));
  if (snapshot.empty()) return;

  // One copy serves the whole switch, so the order and the minimising follow the same settings
  // even if the configuration changes meanwhile.
  const Config config = context.config->read();
  const std::vector<TabInstance> ordered = apply_rozu_order(snapshot, config.rozu_order);
  const std::optional<SwitchTarget> target = choose_bound_target(ordered, action.action, foreground);
  if (!target) {
    // Only these two kinds are worth a line: a plain step finds a target whenever `ordered` has a
    // tab, and ToggleBar never has one.
    if (const auto* c = std::get_if<FocusCharacter>(&action.action)) {
      TZ_DEBUG(kSwitchingTarget, "No tab for the character of this hotkey", log::kv("name", c->name));
    } else if (const auto* g = std::get_if<CycleStep>(&action.action)) {
      TZ_DEBUG(kSwitchingTarget, "No tab for the members of this cycle group", log::kv("group", g->group));
    }
    return;
  }
  TZ_INFO(kSwitchingTarget, "Switching window focus", log::kv("action", switched_action_field(action.action)),
          log::kv("prev_id", log::Raw{diag::of(target->prev_id)}), log::kv("target_id", target->target_id));

  const auto before_focus = std::chrono::steady_clock::now();
  FocusOptions options = focus_options(config, snapshot, target->target_id);
  options.origin = action.origin;
  context.window_system->focus_process_window(target->target_id, std::move(options));
  const auto after_focus = std::chrono::steady_clock::now();
  // A default time point means that no press time was recorded, so there is nothing to measure
  // from.
  if (action.pressed != std::chrono::steady_clock::time_point{}) {
    using us = std::chrono::microseconds;
    // Both figures count from the press: if focusing starts after 300 us and ends after 900 us,
    // they read 300 and 900, and the call itself took 600.
    TZ_TRACE(kSwitchingTarget, "Hotkey press to focus", log::kv("to_focus_us", std::chrono::duration_cast<us>(before_focus - action.pressed).count()),
             log::kv("through_focus_us", std::chrono::duration_cast<us>(after_focus - action.pressed).count()));
  }

  // The report waits for the client's activation (kActivationGrace); the
  // runtime ending first drops it.
  // A focus change reported meanwhile (the observer's report of this very
  // activation, or a later change) is newer: then this report is dropped.
  auto bus = context.window_bus;
  // Must be read before the wait starts, or a report arriving in between would not be seen as
  // newer.
  const std::uint64_t seen = bus->focus_reports();
  // Copied for the handler, which runs after this function and its `target` are gone.
  const SwitchTarget chosen = *target;
  auto grace = std::make_shared<asio::steady_timer>(context.runtime, kActivationGrace);
  // The handler holds the timer's own pointer: without it the timer would be destroyed on return,
  // which cancels the wait and so loses the report.
  grace->async_wait([grace, bus = std::move(bus), seen, chosen](const asio::error_code& error) {
    const log::WakeWriterLater wake_after;  // wakes the writer for the switch's lines
    // A cancelled wait ends here, without a report.
    if (error) return;
    auto reported = bus->report_focus_change_since(seen, chosen.prev_id, chosen.target_id);
    if (!reported) {
      TZ_WARN(kSwitchingTarget, "Failed to report focus change", log::kv("prev_id", log::Raw{diag::of(chosen.prev_id)}),
              log::kv("target_id", chosen.target_id), log::kv("error", reported.error().message()));
    }
  });
  // Reached only once the timer is set; the early returns above hand nothing over.
  log::WakeWriterLater::hand_over();
}

}  // namespace tarvo
