// Outside Windows there is no system-wide hotkey service: the platform-neutral
// rules are built and tested, but the service never starts.
#include "hotkeys/hotkey_service.hpp"

namespace tarvo {

struct HotkeyService::Thread {};
HotkeyService::HotkeyService() = default;
HotkeyService::~HotkeyService() = default;

std::expected<std::unique_ptr<HotkeyService>, std::string> HotkeyService::start(std::shared_ptr<WindowSystem>) {
  return std::unexpected(std::string("Failed to initialize hotkey system"));
}

}  // namespace tarvo
