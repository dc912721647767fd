// The settings messages against the state they change, the task they return
// and the configuration file they write (in a temporary local data folder),
// with a fake hotkey reload that records what it was given.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "models/config_store.hpp"
#include "support/env.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "views/settings/handlers.hpp"

// The local data folder is moved through XDG_DATA_HOME; on Windows the known
// folder serves and tests/win32/config_test.cpp covers the file itself.
#ifndef _WIN32

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using log::Level;

constexpr const char* kGui = "tarvo_rozu::gui";

Config defaults() { return parse_config(DEFAULT_CONFIG).value(); }  // three hotkeys, 8 accounts

TabInstance listed_tab(WindowId id, std::string name) { return TabInstance{id, name + " - Warden - 1 - Release", false, name}; }

class SettingsHandlers : public ::testing::Test {
 protected:
  SettingsHandlers() {
    testing::set_env("XDG_DATA_HOME", root.path().string());
    start(defaults());
  }
  ~SettingsHandlers() override { testing::unset_env("XDG_DATA_HOME"); }

  // A fresh run: no file yet, `config` in the store (which writes with `save`,
  // else save_config), two tabs, the panel open.
  void start(Config config, ConfigSaveFn save = {}) {
    std::error_code ec;
    fs::remove(file(), ec);
    state = TarvoRozu{};
    store.emplace(std::move(config), std::move(save));
    reloads.clear();
    reloaded_sets.clear();
    reload_result = {};
    state.config = &*store;
    state.color_saves = std::make_shared<ColorSaves>(*store);
    state.reload_hotkeys = [this](const HotkeySet& set) -> std::expected<void, std::string> {
      reloads.push_back(set.hot_keys);
      reloaded_sets.push_back(set);
      return reload_result;
    };
    state.instances = {listed_tab(1, "Al"), listed_tab(2, "Bo")};
    state.bar_width = bar_width_for(2);
    state.content_hash = content_hash(state.instances, state.character_colors);
    handle(sm::OpenSettings{});
    logs.clear();
  }

  UiCommands handle(SettingsMessage m) { return handle_settings(state, std::move(m)); }
  fs::path file() const { return root.path() / "tarvo_rozu" / "config.json"; }
  std::optional<Config> on_disk() const {
    std::ifstream in(file(), std::ios::binary);
    if (!in) return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = parse_config(text);
    return parsed ? std::optional<Config>(*parsed) : std::nullopt;
  }
  std::vector<WindowId> ids() const {
    std::vector<WindowId> out;
    for (const auto& t : state.instances) out.push_back(t.id);
    return out;
  }
  // The kinds of the task's steps, in order: F(uture) R(esize) K(eep on screen, + or -) N(ext focus)
  // D(rag) M(ove the bar).
  static std::string steps(const UiCommands& task) {
    std::string out;
    for (const auto& step : task.steps()) {
      if (std::holds_alternative<shell::Future<Message>>(step)) out += 'F';
      if (std::holds_alternative<shell::ResizeOldest>(step)) out += 'R';
      if (auto* k = std::get_if<shell::KeepOnScreen>(&step)) out += k->panel_open ? "K+" : "K-";
      if (std::holds_alternative<shell::FocusNext>(step)) out += 'N';
      if (std::holds_alternative<shell::StartDrag>(step)) out += 'D';
      if (std::holds_alternative<shell::MoveBar>(step)) out += 'M';
    }
    return out;
  }
  static void run(const UiCommands& task) {
    static auto runtime = rt::Runtime::create();
    for (const auto& step : task.steps()) {
      if (auto* f = std::get_if<shell::Future<Message>>(&step)) {
        auto result = (*runtime)->block_on(f->run());
        ASSERT_TRUE(result && std::holds_alternative<msg::NoOp>(*result));
      }
    }
  }

  testing::TempDir root;
  testing::LogCapture logs{"debug"};
  std::optional<ConfigStore> store;
  TarvoRozu state;
  std::vector<std::vector<HotKey>> reloads;
  std::vector<HotkeySet> reloaded_sets;
  std::expected<void, std::string> reload_result;
};

TEST_F(SettingsHandlers, OpeningRebuildsTheTextsAndClosingKeepsThem) {
  state.draft.x_text = "typed";
  state.settings_error = "old";
  handle(sm::CloseSettings{});
  EXPECT_EQ(state.draft.x_text, "typed");
  Config c = defaults();
  c.x = 40;
  c.rozu_order = {"Bo", "Al"};
  store->replace(c);
  const auto open = handle(sm::OpenSettings{});
  EXPECT_TRUE(state.settings_open);
  EXPECT_FALSE(state.settings_error);
  EXPECT_EQ(state.draft, draft_from_config(c));
  EXPECT_EQ(steps(open), "K+R");
  EXPECT_EQ(*open.find<shell::ResizeOldest>(), (shell::ResizeOldest{270.0f, 457.0f}));
  state.settings_error = "shown";
  const auto close = handle(sm::CloseSettings{});
  EXPECT_FALSE(state.settings_open);
  EXPECT_FALSE(state.settings_error);
  EXPECT_EQ(steps(close), "K-R");  // back to the bar's own position, then the bar's size
  EXPECT_EQ(*close.find<shell::ResizeOldest>(), (shell::ResizeOldest{94.5f, 37.0f}));
  EXPECT_TRUE(logs.has(Level::Info, kGui, "Opening settings panel"));
  EXPECT_TRUE(logs.has(Level::Info, kGui, "Closing settings panel"));
  EXPECT_FALSE(on_disk());  // neither writes anything
}

TEST_F(SettingsHandlers, EditsReplaceOnlyTheirOwnText) {
  struct Case {
    SettingsMessage message;
    std::string ConfigDraft::*field;
  };
  const Case cases[] = {
      {sm::RozuOrderEdited{"a, b"}, &ConfigDraft::rozu_order_text},
      {sm::PositionXEdited{"1x"}, &ConfigDraft::x_text},
      {sm::PositionYEdited{"-3"}, &ConfigDraft::y_text},
      {sm::NextHotkeyEdited{"ALT+F13"}, &ConfigDraft::next_hotkey_text},
      {sm::BackHotkeyEdited{""}, &ConfigDraft::back_hotkey_text},
      {sm::ExitHotkeyEdited{"ctrl+q"}, &ConfigDraft::exit_hotkey_text},
  };
  for (const auto& c : cases) {
    ConfigDraft expected = state.draft;
    std::visit([&](const auto& m) {
      if constexpr (requires { m.text; }) expected.*c.field = m.text;
    }, c.message);
    EXPECT_TRUE(handle(c.message).empty());
    EXPECT_EQ(state.draft, expected);
  }
  EXPECT_FALSE(state.settings_error);  // nothing is checked while typing
  EXPECT_FALSE(on_disk());
}

TEST_F(SettingsHandlers, SaveOutcomes) {
  Config placed = defaults();
  placed.x = 15;
  placed.y = 0;
  Config with_f13 = defaults();
  with_f13.hot_keys[0].key = "F13";  // such a file loads; the panel shows the key
  struct Case {
    const char* name;
    Config initial;
    std::function<void(ConfigDraft&)> edit;
    std::optional<std::string> error;     // nothing written when set
    std::size_t reloads;
    std::vector<WindowId> tabs_after;
    std::optional<shell::MoveBar> moved = {};
  };
  const Case cases[] = {
      {"new tab order", defaults(), [](ConfigDraft& d) { d.rozu_order_text = " Bo ,, Al ,"; }, {}, 0, {2, 1}},
      {"new position", defaults(), [](ConfigDraft& d) { d.x_text = "+15"; d.y_text = "-0"; }, {}, 0, {1, 2}, shell::MoveBar{15, 0}},
      {"the position saved before", placed, [](ConfigDraft& d) { d.rozu_order_text = "Al"; }, {}, 0, {1, 2}},
      {"no position any more", placed, [](ConfigDraft& d) { d.x_text = d.y_text = ""; }, {}, 0, {1, 2}},
      {"new Next hotkey", defaults(), [](ConfigDraft& d) { d.next_hotkey_text = "alt+shift+3"; }, {}, 1, {1, 2}},
      {"all hotkeys empty", defaults(), [](ConfigDraft& d) { d.next_hotkey_text = d.back_hotkey_text = d.exit_hotkey_text = " "; }, {}, 0, {1, 2}},
      {"letters in X and Y", defaults(), [](ConfigDraft& d) { d.x_text = "abc"; d.y_text = "def"; }, "X inválido", 0, {1, 2}},
      {"Y out of range", defaults(), [](ConfigDraft& d) { d.y_text = "2147483648"; }, "Y inválido", 0, {1, 2}},
      {"a key the service cannot register", defaults(), [](ConfigDraft& d) { d.back_hotkey_text = "ALT+F13"; }, "Hotkey inválida", 0, {1, 2}},
      {"a file holding such a key", with_f13, [](ConfigDraft& d) { d.rozu_order_text = "Bo"; }, "Hotkey inválida", 0, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start(c.initial);
    EXPECT_EQ(state.draft.next_hotkey_text, draft_from_config(c.initial).next_hotkey_text);
    c.edit(state.draft);
    const ConfigDraft draft = state.draft;
    auto task = handle(sm::SaveSettings{});
    EXPECT_TRUE(logs.has(Level::Info, kGui, "Saving settings"));
    EXPECT_EQ(reloads.size(), c.reloads);
    EXPECT_EQ(ids(), c.tabs_after);
    if (c.error) {
      EXPECT_EQ(state.settings_error, c.error);
      EXPECT_TRUE(state.settings_open);
      EXPECT_TRUE(logs.has(Level::Warn, kGui, "Config validation failed: " + *c.error));
      EXPECT_FALSE(on_disk());
      EXPECT_EQ(store->read(), c.initial);
      EXPECT_EQ(steps(task), "K+");  // the panel stays open, on screen
      continue;
    }
    const Config expected = draft_to_config(draft, c.initial).value();
    EXPECT_EQ(on_disk(), expected);
    EXPECT_EQ(store->read(), expected);
    if (c.reloads == 1) {
      // Guardar waits for the hotkey thread's answer; every key taken, the panel closes.
      EXPECT_TRUE(state.settings_open);
      EXPECT_FALSE(logs.has(Level::Info, kGui, "Hotkeys reloaded successfully"));
      task = update(state, Message{msg::HotkeysRegistered{{{}, /*answers_reload=*/true}}});
    }
    EXPECT_FALSE(state.settings_open);
    EXPECT_FALSE(state.settings_error);
    EXPECT_TRUE(logs.has(Level::Info, kGui, "Config updated in-memory"));
    EXPECT_TRUE(logs.has(Level::Info, kGui, "Config saved and applied (hot reload)"));
    EXPECT_EQ(logs.has(Level::Info, kGui, "Hotkeys reloaded successfully"), c.reloads == 1);
    if (c.reloads == 1) {
      EXPECT_EQ(reloads[0], expected.hot_keys);
    }
    // A new position first, then back to the bar's place and size; the
    // reorder's own resize comes first when the order changed.
    EXPECT_EQ(steps(task), std::string(c.moved ? "M" : "") + (c.tabs_after == std::vector<WindowId>{1, 2} ? "K-R" : "K-RR"));
    if (c.moved) EXPECT_EQ(*task.find<shell::MoveBar>(), *c.moved);
    const auto* last = std::get_if<shell::ResizeOldest>(&task.steps().back());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(*last, (shell::ResizeOldest{94.5f, 37.0f}));
  }
}

TEST_F(SettingsHandlers, AFailedReloadIsLoggedAndTheSaveStillCounts) {
  reload_result = std::unexpected(std::string("Failed to send reload command: channel closed"));
  state.draft.exit_hotkey_text = "CTRL+Q";
  handle(sm::SaveSettings{});
  ASSERT_EQ(reloads.size(), 1u);
  EXPECT_FALSE(state.settings_error);
  EXPECT_FALSE(state.settings_open);
  EXPECT_EQ(on_disk()->hot_keys[2], (HotKey{"Q", {"CTRL"}, HotkeyAction::Exit}));
  const auto line = logs.find("Failed to reload hotkey");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->level, Level::Error);
  EXPECT_EQ(testing::LogCapture::field(*line, "err"), "Failed to send reload command: channel closed");
  EXPECT_TRUE(logs.has(Level::Info, kGui, "Config saved and applied (hot reload)"));

  // Without the hotkey service (no reload handed in) the reload fails the same way.
  start(defaults());
  state.reload_hotkeys = nullptr;
  state.draft.exit_hotkey_text = "CTRL+W";
  handle(sm::SaveSettings{});
  EXPECT_EQ(testing::LogCapture::field(*logs.find("Failed to reload hotkey"), "err"), "Hotkey system not initialized");
}

TEST_F(SettingsHandlers, ASaveWhoseKeyIsRefusedIsKeptAndSaysWhichKeyIsNotActive) {
  state.draft.back_hotkey_text = "alt+shift+5";
  EXPECT_TRUE(handle(sm::SaveSettings{}).empty());  // waiting for the answer
  ASSERT_EQ(reloads.size(), 1u);
  // The player's choice is in the file whatever the system says.
  EXPECT_EQ(on_disk()->hot_keys[1], (HotKey{"5", {"ALT", "SHIFT"}, HotkeyAction::BackWindow}));
  const std::uint32_t id = registration_of(on_disk()->hot_keys[1])->id;
  const auto answer =
      update(state, Message{msg::HotkeysRegistered{{{{id, RefusalReason::HeldByOther}}, /*answers_reload=*/true}}});
  EXPECT_TRUE(state.settings_open);
  EXPECT_EQ(state.settings_error, "Guardado, pero sin activar: ALT+SHIFT+5");
  EXPECT_EQ(steps(answer), "K+R");  // taller by the notice and the field's line
  EXPECT_EQ(*answer.find<shell::ResizeOldest>(), (shell::ResizeOldest{270.0f, 457.0f + 34.0f + 14.0f}));
  EXPECT_TRUE(has_settings_notice(state));
  EXPECT_FALSE(logs.has(Level::Info, kGui, "Hotkeys reloaded successfully"));
  const auto line = logs.find("Hotkey not active");
  ASSERT_TRUE(line);
  EXPECT_EQ(line->level, Level::Warn);
  EXPECT_EQ(testing::LogCapture::field(*line, "key"), "ALT+SHIFT+5");
  EXPECT_EQ(testing::LogCapture::field(*line, "reason"), "held_by_other");

  // Later, with nothing changed, Guardar tries the key again; the other
  // program let go of it: every key is active, the panel closes.
  handle(sm::CloseSettings{});
  handle(sm::OpenSettings{});
  handle(sm::SaveSettings{});
  ASSERT_EQ(reloads.size(), 2u);
  EXPECT_TRUE(state.settings_open);
  const auto closed = update(state, Message{msg::HotkeysRegistered{{{}, /*answers_reload=*/true}}});
  EXPECT_EQ(steps(closed), "K-R");
  EXPECT_FALSE(state.settings_open);
  EXPECT_FALSE(has_settings_notice(state));
  EXPECT_TRUE(logs.has(Level::Info, kGui, "Hotkeys reloaded successfully"));
}

TEST_F(SettingsHandlers, ReportsThatAnswerNoSaveOnlyMarkTheKeys) {
  handle(sm::CloseSettings{});
  const std::uint32_t next = registration_of(defaults().hot_keys[0])->id;
  // At start, before any save: the gear's dot, no line about a reload.
  EXPECT_TRUE(update(state, Message{msg::HotkeysRegistered{{{{next, RefusalReason::HeldByOther}}, false}}}).empty());
  EXPECT_TRUE(has_settings_notice(state));
  EXPECT_FALSE(logs.find("Hotkey not active"));
  EXPECT_FALSE(logs.find("Hotkeys reloaded successfully"));
  // The panel opens taller by its notice and the Next field's line.
  EXPECT_EQ(*handle(sm::OpenSettings{}).find<shell::ResizeOldest>(), (shell::ResizeOldest{270.0f, 457.0f + 34.0f + 14.0f}));
  // A reload's answer that no save waits for (the save failed to send) changes the marks only.
  EXPECT_EQ(steps(update(state, Message{msg::HotkeysRegistered{{{}, true}}})), "R");
  EXPECT_TRUE(state.settings_open);
  EXPECT_FALSE(has_settings_notice(state));
  EXPECT_FALSE(state.settings_error);
}

TEST_F(SettingsHandlers, F12AloneIsRefusedBeforeAnyRegistration) {
  struct Case {
    const char* name;
    std::function<void(ConfigDraft&)> edit;
    bool refused;
  };
  const Case cases[] = {
      {"Next", [](ConfigDraft& d) { d.next_hotkey_text = "F12"; }, true},
      {"Exit in lower case", [](ConfigDraft& d) { d.exit_hotkey_text = " f12 "; }, true},
      {"the show/hide key", [](ConfigDraft& d) { d.toggle_bar_text = "F12"; }, true},
      {"a character's key", [](ConfigDraft& d) { set_character_hotkey_text(d, "Al", "F12"); }, true},
      {"a group's back key", [](ConfigDraft& d) { d.cycle_groups_text = "G: Al, Bo = CTRL+7 / F12"; }, true},
      {"F12 with a modifier", [](ConfigDraft& d) { d.next_hotkey_text = "CTRL+F12"; }, false},
      {"F11", [](ConfigDraft& d) { d.toggle_bar_text = "F11"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start(defaults());
    c.edit(state.draft);
    handle(sm::SaveSettings{});
    if (c.refused) {
      EXPECT_EQ(state.settings_error, "Hotkey reservada por Windows: F12");
      EXPECT_TRUE(logs.has(Level::Warn, kGui, "Config validation failed: Hotkey reservada por Windows: F12"));
      EXPECT_FALSE(on_disk());
      EXPECT_TRUE(reloads.empty());
    } else {
      EXPECT_FALSE(state.settings_error);
      EXPECT_TRUE(on_disk());
    }
  }
}

TEST_F(SettingsHandlers, AFailedWriteChangesNothing) {
  fs::create_directories(file().parent_path() / "config.json.tmp");  // the temporary file cannot be created
  state.draft.rozu_order_text = "Bo";
  const auto task = handle(sm::SaveSettings{});
  ASSERT_TRUE(state.settings_error);
  EXPECT_TRUE(state.settings_error->starts_with("Error al guardar: IO error: ")) << *state.settings_error;
  EXPECT_TRUE(logs.has(Level::Error, kGui, "Failed to save config: " + state.settings_error->substr(18)));
  EXPECT_TRUE(state.settings_open);
  EXPECT_EQ(store->read(), defaults());
  EXPECT_EQ(ids(), (std::vector<WindowId>{1, 2}));
  EXPECT_TRUE(reloads.empty());
  EXPECT_EQ(steps(task), "K+");
}

TEST_F(SettingsHandlers, EnterSavesWithoutClosingAndMovesTheFocusOn) {
  // Tab order: saved, tabs reordered at once, the panel stays open.
  state.draft.rozu_order_text = "Bo, Al";
  auto task = handle(sm::RozuOrderSubmitted{});
  EXPECT_EQ(steps(task), "RN");
  EXPECT_EQ(*task.find<shell::ResizeOldest>(), (shell::ResizeOldest{270.0f, 457.0f}));
  EXPECT_EQ(ids(), (std::vector<WindowId>{2, 1}));
  EXPECT_TRUE(state.settings_open);
  EXPECT_EQ(on_disk()->rozu_order, (std::vector<std::string>{"Bo", "Al"}));

  // A bad position: the error shows, the focus still moves on; the panel
  // counts the refused Enter (it shows the red field, when there is one).
  EXPECT_EQ(state.refused_enters, 0u);
  state.draft.x_text = "12a";
  EXPECT_EQ(steps(handle(sm::PositionSubmitted{})), "N");
  EXPECT_EQ(state.settings_error, "X inválido");
  EXPECT_EQ(state.refused_enters, 1u);

  // A hotkey input while another one holds a key that cannot work: refused, nothing saved.
  state.draft.x_text = "";
  state.draft.back_hotkey_text = "ALT+F13";
  logs.clear();
  for (SettingsMessage m : {SettingsMessage{sm::NextHotkeySubmitted{}}, SettingsMessage{sm::BackHotkeySubmitted{}},
                            SettingsMessage{sm::ExitHotkeySubmitted{}}}) {
    EXPECT_TRUE(handle(m).empty());
    EXPECT_EQ(state.settings_error, "Hotkey inválida");
  }
  EXPECT_EQ(state.refused_enters, 4u);
  EXPECT_FALSE(logs.has(Level::Info, kGui, "Saving settings"));

  // Valid texts: saved and reloaded, the focus moves on, the error clears.
  state.draft.back_hotkey_text = "ALT+SHIFT+4";
  EXPECT_EQ(steps(handle(sm::BackHotkeySubmitted{})), "N");
  EXPECT_FALSE(state.settings_error);
  EXPECT_EQ(state.refused_enters, 4u);
  EXPECT_TRUE(state.settings_open);
  ASSERT_EQ(reloads.size(), 1u);
  EXPECT_EQ(reloads[0][1], (HotKey{"4", {"ALT", "SHIFT"}, HotkeyAction::BackWindow}));
}

// A save that would take away the last way out but "Salir" (no Exit key, no
// icon) asks first, from Guardar, an Enter or the drag handle alike. One that
// keeps either saves at once, and so does one from a file that had neither.
TEST_F(SettingsHandlers, ASaveThatLeavesNoExitKeyAndNoIconAsksFirst) {
  Config without = defaults();
  std::erase_if(without.hot_keys, [](const HotKey& k) { return k.action == HotkeyAction::Exit; });
  without.tray_icon = false;
  struct Case {
    const char* name;
    Config initial;
    const char* exit;
    bool icon;
    bool asks;
  };
  const Case cases[] = {
      {"Exit key and icon", defaults(), "ALT+SHIFT+C", true, false},
      {"Exit key, no icon", defaults(), "ALT+SHIFT+C", false, false},
      {"icon, no Exit key", defaults(), "", true, false},
      {"neither", defaults(), " ", false, true},
      {"neither, as the file already had", without, "", false, false},
  };
  const std::pair<const char*, Message> saves[] = {
      {"Guardar", Message{msg::Settings{sm::SaveSettings{}}}},
      {"Enter", Message{msg::Settings{sm::ExitHotkeySubmitted{}}}},
      {"drag", Message{msg::DragReleased{}}},
  };
  for (const Case& c : cases) {
    for (const auto& [how, save] : saves) {
      SCOPED_TRACE(std::string(c.name) + " by " + how);
      start(c.initial);
      state.draft.exit_hotkey_text = c.exit;
      state.draft.tray_icon = c.icon;
      const auto task = update(state, save);
      EXPECT_EQ(state.unconfirmed_save.has_value(), c.asks);
      EXPECT_EQ(on_disk().has_value(), !c.asks);
      if (!c.asks) continue;
      EXPECT_TRUE(state.settings_open);
      EXPECT_EQ(*state.unconfirmed_save, std::string_view(how) == "Enter" ? UnconfirmedSave::Enter : UnconfirmedSave::Guardar);
      EXPECT_EQ(steps(task), "K+R");
      EXPECT_EQ(*task.find<shell::ResizeOldest>(), (shell::ResizeOldest{270.0f, 457.0f + kExitlessQuestionHeight}));
      EXPECT_TRUE(reloads.empty());
      EXPECT_EQ(state.refused_enters, 0u);
    }
  }
}

// The question's answers: Cancelar saves nothing and keeps the draft;
// "Guardar de todos modos" runs the save that asked (Enter's keeps the panel
// open, Guardar's closes it once the keys are reloaded); closing drops it.
TEST_F(SettingsHandlers, TheQuestionsAnswers) {
  state.draft.exit_hotkey_text = "";
  state.draft.tray_icon = false;
  handle(sm::ExitHotkeySubmitted{});
  const auto cancelled = handle(sm::ExitlessSaveCancelled{});
  EXPECT_FALSE(state.unconfirmed_save);
  EXPECT_EQ(steps(cancelled), "R");
  EXPECT_EQ(*cancelled.find<shell::ResizeOldest>(), (shell::ResizeOldest{270.0f, 457.0f}));
  EXPECT_FALSE(on_disk());
  EXPECT_TRUE(state.settings_open);
  EXPECT_EQ(state.draft.exit_hotkey_text, "");
  EXPECT_TRUE(handle(sm::ExitlessSaveConfirmed{}).empty());  // nothing asks any more

  handle(sm::ExitHotkeySubmitted{});
  const auto confirmed = handle(sm::ExitlessSaveConfirmed{});
  EXPECT_FALSE(state.unconfirmed_save);
  ASSERT_TRUE(on_disk());
  EXPECT_FALSE(on_disk()->tray_icon);
  EXPECT_EQ(on_disk()->hot_keys.size(), 2u);  // Next and Back
  EXPECT_TRUE(state.settings_open);
  EXPECT_EQ(*std::get_if<shell::ResizeOldest>(&confirmed.steps().back()), (shell::ResizeOldest{270.0f, 457.0f}));
  EXPECT_TRUE(logs.has(Level::Info, kGui, "Saving without an Exit key or the icon, as the player confirmed"));

  start(defaults());
  state.draft.exit_hotkey_text = "";
  state.draft.tray_icon = false;
  handle(sm::SaveSettings{});
  handle(sm::ExitlessSaveConfirmed{});
  EXPECT_FALSE(on_disk()->tray_icon);
  EXPECT_TRUE(state.settings_open);  // until the hotkey thread answers
  update(state, Message{msg::HotkeysRegistered{{{}, /*answers_reload=*/true}}});
  EXPECT_FALSE(state.settings_open);

  handle(sm::OpenSettings{});
  state.draft.tray_icon = true;
  state.draft.exit_hotkey_text = "ALT+SHIFT+C";
  handle(sm::SaveSettings{});  // a way out again: no question
  handle(sm::OpenSettings{});
  state.draft.exit_hotkey_text = "";
  state.draft.tray_icon = false;
  handle(sm::SaveSettings{});
  ASSERT_TRUE(state.unconfirmed_save);
  handle(sm::CloseSettings{});
  EXPECT_FALSE(state.unconfirmed_save);
}

// "Salir" and "Iniciar con Windows" are the host's; the check mark reads the
// registry when the panel or "Más opciones" opens and after the host wrote.
// The icon goes into the draft.
TEST_F(SettingsHandlers, SalirStartWithWindowsAndTheIcon) {
  EXPECT_NE(handle(sm::ExitRequested{}).find<shell::ExitProgram>(), nullptr);
  EXPECT_TRUE(logs.has(Level::Info, kGui, "Exit requested from the settings panel"));

  bool run_value = true;  // the registry
  int reads = 0;
  state.read_start_with_windows = [&] {
    ++reads;
    return run_value;
  };
  handle(sm::OpenSettings{});
  EXPECT_EQ(reads, 0);  // "Más opciones" closed: nothing to show
  handle(sm::MoreOptionsToggled{});
  EXPECT_TRUE(state.start_with_windows);
  run_value = false;  // removed elsewhere
  handle(sm::CloseSettings{});
  handle(sm::OpenSettings{});
  EXPECT_FALSE(state.start_with_windows);
  EXPECT_EQ(reads, 2);

  static auto runtime = rt::Runtime::create();
  for (const bool on : {true, false}) {
    const auto task = handle(sm::StartWithWindowsToggled{on});
    ASSERT_EQ(task.steps().size(), 2u);
    const auto* write = std::get_if<shell::SetStartWithWindows>(&task.steps()[0]);
    ASSERT_NE(write, nullptr);  // first the host writes ...
    EXPECT_EQ(write->on, on);
    run_value = on;
    const auto* then = std::get_if<shell::Future<Message>>(&task.steps()[1]);
    ASSERT_NE(then, nullptr);  // ... then the check mark reads it
    auto read = (*runtime)->block_on(then->run());
    ASSERT_TRUE(read);
    update(state, std::move(*read));
    EXPECT_EQ(state.start_with_windows, on);
  }
  EXPECT_TRUE(handle(sm::TrayIconToggled{false}).empty());
  EXPECT_FALSE(state.draft.tray_icon);
  EXPECT_FALSE(on_disk());  // neither writes config.json
}

TEST_F(SettingsHandlers, ReleasingTheDragHandleSavesThePosition) {
  update(state, Message{msg::WindowMoved{812.9f, -4.2f}});
  const auto task = update(state, Message{msg::DragReleased{}});
  EXPECT_EQ(on_disk()->x, 812);
  EXPECT_EQ(on_disk()->y, -4);
  EXPECT_FALSE(state.settings_open);
  EXPECT_EQ(steps(task), "MK-R");  // the host leaves a bar already there where it is
  EXPECT_EQ(*task.find<shell::MoveBar>(), (shell::MoveBar{812, -4}));
}

TEST_F(SettingsHandlers, TheDamageNoticeStaysUntilASaveSucceeds) {
  state.config_notice = "damaged";
  state.draft.x_text = "abc";
  handle(sm::SaveSettings{});
  EXPECT_EQ(state.config_notice, "damaged");
  state.draft.x_text = "";
  handle(sm::SaveSettings{});
  EXPECT_FALSE(state.config_notice);
}

TEST_F(SettingsHandlers, ColourChoicesAreStoredAndSavedInTheBackground) {
  const std::uint64_t before = state.content_hash;
  const auto chosen = handle(sm::CharacterColorChosen{"Al", 4});
  EXPECT_EQ(state.character_colors, (CharacterColors{{"Al", 4}}));
  EXPECT_EQ(state.content_hash, before);  // computed from the colours before the choice
  EXPECT_EQ(steps(chosen), "F");
  run(chosen);
  EXPECT_EQ(on_disk()->character_colors, (CharacterColors{{"Al", 4}}));
  EXPECT_EQ(store->read().character_colors, (CharacterColors{{"Al", 4}}));

  run(handle(sm::CharacterColorChosen{"Al", 0}));  // × removes the name
  EXPECT_TRUE(state.character_colors.empty());
  EXPECT_TRUE(on_disk()->character_colors.empty());

  // Two quick choices whose tasks run in reverse order: the file ends with the second.
  const auto first = handle(sm::CharacterColorChosen{"Bo", 1});
  const auto second = handle(sm::CharacterColorChosen{"Bo", 2});
  run(second);
  run(first);
  EXPECT_EQ(on_disk()->character_colors, (CharacterColors{{"Bo", 2}}));
  EXPECT_EQ(store->read().character_colors, (CharacterColors{{"Bo", 2}}));
}

TEST_F(SettingsHandlers, AFailedColourSaveIsLoggedAndKeepsTheOldColours) {
  fs::create_directories(file().parent_path() / "config.json.tmp");
  run(handle(sm::CharacterColorChosen{"Al", 7}));
  EXPECT_EQ(state.character_colors, (CharacterColors{{"Al", 7}}));
  EXPECT_TRUE(store->read().character_colors.empty());
  ASSERT_EQ(logs.records().size(), 1u);
  EXPECT_EQ(logs.records()[0].level, Level::Error);
  EXPECT_EQ(logs.records()[0].target, "tarvo_rozu::config");
  EXPECT_TRUE(logs.records()[0].message.starts_with("Failed to save character colors: IO error: "));
}

TEST_F(SettingsHandlers, ColourSavesRunOneAfterAnotherKeepingOnlyTheNewestWaiting) {
  std::mutex mutex;
  std::condition_variable changed;
  bool started = false;
  bool release = false;
  std::vector<CharacterColors> order;
  ColorSaves saves(*store, [&](const Config& c) -> std::expected<void, AppError> {
    {
      std::unique_lock lock(mutex);
      order.push_back(c.character_colors);
      started = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    }
    return save_config(c);
  });
  saves.offer({{"Al", 1}});
  std::thread first([&] { saves.drain(); });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return started; });
  }
  // While the first save runs: two more choices; the second of them replaces the first.
  saves.offer({{"Al", 2}});
  saves.drain();  // returns at once: the running save takes the choice up
  saves.offer({{"Al", 3}});
  saves.drain();
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  first.join();
  EXPECT_EQ(order, (std::vector<CharacterColors>{{{"Al", 1}}, {{"Al", 3}}}));
  EXPECT_EQ(on_disk()->character_colors, (CharacterColors{{"Al", 3}}));
  EXPECT_EQ(store->read().character_colors, (CharacterColors{{"Al", 3}}));
}

// A save that stops, once entered, until the test lets it go on.
class HeldSave {
 public:
  ConfigSaveFn fn() {
    return [this, go = go_.get_future().share()](const Config& c) {
      entered_.set_value();
      go.wait();
      return save_config(c);
    };
  }
  bool entered() { return entered_.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready; }
  void release() { go_.set_value(); }

 private:
  std::promise<void> entered_;
  std::promise<void> go_;
};

// One save is held inside its file write while the other one runs; when both
// are done, the file and the store hold both changes.
TEST_F(SettingsHandlers, OverlappingSettingsAndColourSavesKeepBothChanges) {
  for (const bool colour_held : {true, false}) {
    SCOPED_TRACE(colour_held ? "colour save held" : "settings save held");
    HeldSave held;
    start(defaults(), colour_held ? ConfigSaveFn() : held.fn());
    ColorSaves colours(*store, colour_held ? held.fn() : ConfigSaveFn());
    state.draft.rozu_order_text = "Bo, Al";
    state.draft.x_text = "25";
    colours.offer({{"Al", 4}});
    const std::function<void()> save_colours = [&] { colours.drain(); };
    const std::function<void()> save_draft = [&] { handle(sm::SaveSettings{}); };

    auto first = std::async(std::launch::async, colour_held ? save_colours : save_draft);
    EXPECT_TRUE(held.entered());
    auto second = std::async(std::launch::async, colour_held ? save_draft : save_colours);
    // Room for the second save to finish first, which it must not do before the held one.
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    held.release();
    first.get();
    second.get();

    Config expected = defaults();
    expected.rozu_order = {"Bo", "Al"};
    expected.x = 25;
    expected.character_colors = {{"Al", 4}};
    // As text, so that a failure shows which change was lost.
    EXPECT_EQ(write_config(on_disk().value_or(Config{})), write_config(expected));
    EXPECT_EQ(write_config(store->read()), write_config(expected));
    EXPECT_FALSE(state.settings_error);
    EXPECT_TRUE(reloads.empty());  // the hotkeys did not change
  }
}

// "Más opciones": the area opens and closes the window's height, its inputs
// go into the draft, and Guardar refuses a key bound twice by naming it and
// both uses (the log line without the character's name) or saves and reloads
// every binding.
TEST_F(SettingsHandlers, MoreOptionsAreRefusedWithBothUsesOrSavedAndReloaded) {
  const auto opened = handle(sm::MoreOptionsToggled{});
  EXPECT_TRUE(state.more_options_open);
  EXPECT_EQ(*opened.find<shell::ResizeOldest>(),
            (shell::ResizeOldest{270.0f, 457.0f + kMoreOptionsBaseHeight + 2 * kMoreOptionsPerRow}));

  handle(sm::OnlyInGameToggled{true});
  handle(sm::RestoreMinimizedToggled{true});
  handle(sm::CharacterHotkeyEdited{"Al", "alt+shift+2"});
  handle(sm::CycleGroupsEdited{"Pair: Bo, Al = CTRL+1"});
  handle(sm::SaveSettings{});
  EXPECT_EQ(state.settings_error, "Hotkey repetida ALT+SHIFT+2: Back y Al");
  EXPECT_TRUE(state.settings_open);
  EXPECT_FALSE(on_disk());
  EXPECT_TRUE(reloads.empty());
  EXPECT_TRUE(logs.has(Level::Warn, kGui,
                       "Config validation failed: Hotkey repetida ALT+SHIFT+2: hot_keys BackWindow y a character_hotkeys entry"));

  // Enter in a character's input refuses a key the service cannot register.
  handle(sm::CharacterHotkeyEdited{"Al", "ALT+F25"});
  handle(sm::CharacterHotkeySubmitted{});
  EXPECT_EQ(state.settings_error, "Hotkey inválida");

  // A key for a character without a tab adds a row: the window grows.
  const auto grown = handle(sm::CharacterHotkeyEdited{"Cy", "ALT+F3"});
  EXPECT_EQ(steps(grown), "R");
  handle(sm::CharacterHotkeyEdited{"Al", "ALT+F1"});
  handle(sm::SaveSettings{});
  EXPECT_FALSE(state.settings_error);
  const std::optional<Config> saved = on_disk();
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->hotkeys_only_in_game);
  EXPECT_TRUE(saved->restore_minimized);
  EXPECT_EQ(saved->character_hotkeys, (std::vector<CharacterHotkey>{{"Al", "ALT+F1"}, {"Cy", "ALT+F3"}}));
  EXPECT_EQ(saved->cycle_groups, (std::vector<CycleGroup>{{"Pair", {"Bo", "Al"}, "CTRL+1", ""}}));
  ASSERT_EQ(reloaded_sets.size(), 1u);
  EXPECT_EQ(reloaded_sets[0], hotkey_set_of(*saved));

  // Saving again without a change reloads nothing; turning the switch off does.
  // The area stays open, the panel closed and opened again.
  handle(sm::OpenSettings{});
  EXPECT_TRUE(state.more_options_open);
  handle(sm::CloseSettings{});
  EXPECT_TRUE(state.more_options_open);
  EXPECT_EQ(*handle(sm::OpenSettings{}).find<shell::ResizeOldest>(),
            (shell::ResizeOldest{270.0f, 457.0f + kMoreOptionsBaseHeight + 3 * kMoreOptionsPerRow}));  // Cy's row too
  handle(sm::SaveSettings{});
  EXPECT_EQ(reloaded_sets.size(), 1u);
  handle(sm::OpenSettings{});
  handle(sm::OnlyInGameToggled{false});
  handle(sm::SaveSettings{});
  ASSERT_EQ(reloaded_sets.size(), 2u);
  EXPECT_FALSE(reloaded_sets[1].only_in_game);
}

}  // namespace
}  // namespace tarvo

#endif
