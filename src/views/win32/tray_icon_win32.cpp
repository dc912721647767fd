#include "views/win32/tray_icon_win32.hpp"

#include <windows.h>

#include "log/logging.hpp"
#include "system/start_with_windows.hpp"

namespace tarvo {

namespace {

constexpr std::string_view kTarget = "tarvo_rozu::ui";

}  // namespace

bool read_start_with_windows() {
  auto on = starts_with_windows();
  if (!on) {
    TZ_WARN(kTarget, "Failed to read whether the program starts with Windows", log::kv("error", on.error()));
    return false;
  }
  return *on;
}

void apply_start_with_windows(bool on) {
  if (auto set = set_start_with_windows(on); !set) {
    TZ_ERROR(kTarget, on ? "Failed to make the program start with Windows" : "Failed to stop the program starting with Windows",
             log::kv("error", set.error()));
    return;
  }
  TZ_INFO(kTarget, on ? "The program starts with Windows" : "The program no longer starts with Windows");
}

}  // namespace tarvo
