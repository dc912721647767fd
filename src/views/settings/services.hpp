// What the settings handlers use besides the configuration: the hotkey reload
// (injected, so the handlers run without a hotkey thread) and the colour saves.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "log/locks.hpp"
#include "models/config_store.hpp"
#include "models/hotkey.hpp"
#include "models/options.hpp"

namespace tarvo {

// Re-registers the global hotkeys and the options' keys; fails with a text.
using HotkeyReloadFn = std::function<std::expected<void, std::string>(const HotkeySet&)>;

using CharacterColors = std::map<std::string, std::uint8_t>;

// Colour saves run one after another, never side by side, and only the newest
// waiting choice is kept: a choice made while a save runs waits, a newer one
// replaces it, so the file and the store never go back to older colours,
// whichever of the background tasks runs first. Each save goes through the
// store's update, so it keeps a settings save that ran meanwhile.
class ColorSaves {
 public:
  using SaveFn = ConfigSaveFn;

  // Saves into `store` (which outlives this), writing with `save`, else with
  // save_config.
  explicit ColorSaves(ConfigStore& store, SaveFn save = {});

  // Makes `colours` the waiting choice (called in the order of the choices).
  void offer(CharacterColors colours);
  // Saves waiting choices until none is left, unless another thread is
  // already doing so (that one takes them up); returns at once then.
  void drain();

 private:
  void save_one(CharacterColors colours);

  ConfigStore& store_;
  SaveFn save_;
  struct State {
    std::optional<CharacterColors> waiting;
    bool running = false;
  };
  Guarded<State> state_;
};

}  // namespace tarvo
