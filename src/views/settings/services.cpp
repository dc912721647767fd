#include "views/settings/services.hpp"

#include <utility>
#include <variant>

#include "log/logging.hpp"
#include "models/config.hpp"

namespace tarvo {

ColorSaves::ColorSaves(ConfigStore& store, SaveFn save)
    : store_(store),
      save_(save ? std::move(save) : SaveFn([](const Config& config) { return save_config(config); })) {}

void ColorSaves::offer(CharacterColors colours) {
  std::lock_guard lock(mutex_);
  waiting_ = std::move(colours);
}

void ColorSaves::drain() {
  std::unique_lock lock(mutex_);
  if (running_) return;
  running_ = true;
  while (waiting_) {
    CharacterColors next = std::move(*waiting_);
    waiting_.reset();
    lock.unlock();
    save_one(std::move(next));
    lock.lock();
  }
  running_ = false;
}

void ColorSaves::save_one(CharacterColors colours) {
  const ConfigEdit set_colours = [&colours](const Config& latest) -> std::expected<Config, std::string> {
    Config config = latest;
    config.character_colors = std::move(colours);
    return config;
  };
  // The edit never refuses: only the save can fail.
  if (auto updated = store_.update(set_colours, save_); !updated) {
    TZ_ERROR("tarvo_rozu::config", "Failed to save character colors: {}",
             std::get<AppError>(updated.error()).message());
  }
}

}  // namespace tarvo
