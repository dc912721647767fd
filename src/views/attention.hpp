// Marks on the tabs of clients that need their player: a client that
// flashes its taskbar button (the shell's flash notice), and a client that a
// switch of this program could not bring to the front. The rules apart from
// the window system: whether a notice marks a tab, and whether it brings the
// client forward.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "models/window_events.hpp"

namespace tarvo {

enum class AttentionReason : std::uint8_t {
  Flashed,  // the client flashed its taskbar button
  Refused,  // the system kept it behind when this program switched to it
};

using AttentionClock = std::chrono::steady_clock;

// Notices about a client within this time after this program switched to or
// from it are that switch's doing.
inline constexpr std::chrono::milliseconds kOwnSwitchQuiet{1000};
// A flashing client comes to the front at most this often.
inline constexpr std::chrono::milliseconds kAttentionFocusInterval{1000};

// What the window system said when a client's flash notice arrived.
struct FlashNotice {
  WindowId id = 0;                        // the process of the flashing window
  std::optional<WindowId> foreground;     // the process in front, when a window is
  bool bar_in_front = false;              // this program's window is in front
  std::optional<AttentionClock::time_point> own_switch;  // this program's last switch to or from `id`
  AttentionClock::time_point at{};
};

// What the bar's state adds to a notice.
struct AttentionScene {
  bool marks_on = false;        // attention_marks
  bool focus_on = false;        // focus_on_attention
  bool is_client = false;       // `id` has a tab
  bool client_in_front = false;  // the process in front has a tab
  bool panel_open = false;
  std::optional<AttentionClock::time_point> last_focus;  // the last client brought forward by a notice
};

struct AttentionVerdict {
  bool mark = false;
  bool bring = false;
  friend bool operator==(const AttentionVerdict&, const AttentionVerdict&) = default;
};

// A client's notice marks its tab unless the option is off, the window is no
// client's, the client is in front, or this program switched to or from it
// within kOwnSwitchQuiet. With focus_on_attention it is brought forward
// instead, while a client or the bar is in front, the panel is closed, and
// kAttentionFocusInterval has passed since the last one.
AttentionVerdict judge_flash(const FlashNotice& notice, const AttentionScene& scene);

}  // namespace tarvo
