/*
 * Saves character colours through a one-place queue: offer overwrites the waiting choice, and
 * drain takes it out and writes it through save_one. The lock is released during a write, so an
 * offer need not wait for it to end.
 */
#include "views/settings/services.hpp"

#include <utility>
#include <variant>

#include "log/logging.hpp"
#include "models/config.hpp"

namespace tarvo {

ColorSaves::ColorSaves(ConfigStore& store, SaveFn save)
    : store_(store),
      save_(save ? std::move(save) : SaveFn([](const Config& config) { return save_config(config); })) {}

void ColorSaves::offer(CharacterColors colours) { state_.lock()->waiting = std::move(colours); }

void ColorSaves::drain() {
  {
    auto state = state_.lock();
    if (state->running) return;
    state->running = true;
  }
  // If B and then C are offered while A is being saved, the next pass saves C and B is never
  // written.
  while (true) {
    CharacterColors next;
    {
      auto state = state_.lock();
      if (!state->waiting) {
        state->running = false;  // under the same lock as the look: a choice offered now is another drain's
        return;
      }
      next = std::move(*state->waiting);
      // A moved-from optional still holds a value; without the reset the loop would never end.
      state->waiting.reset();
    }
    save_one(std::move(next));
  }
}

void ColorSaves::save_one(CharacterColors colours) {
  const ConfigEdit set_colours = [&colours](const Config& latest) -> std::expected<Config, std::string> {
    Config config = latest;
    config.character_colors = std::move(colours);
    return config;
  };
  // The edit never refuses: only the save can fail.
  if (auto updated = store_.update(set_colours, save_); !updated) {
    // The choice has already left the queue, so a failed save is not retried.
    TZ_ERROR("tarvo_rozu::config", "Failed to save character colors: {}",
             std::get<AppError>(updated.error()).message());
  }
}

}  // namespace tarvo
