/*
 * Early returns drop a notice; one that passes them yields exactly one action, bring or mark.
 */
#include "views/attention.hpp"

namespace tarvo {

AttentionVerdict judge_flash(const FlashNotice& notice, const AttentionScene& scene) {
  if (!scene.marks_on || !scene.is_client) return {};
  if (notice.foreground == notice.id) return {};
  if (notice.own_switch && notice.at - *notice.own_switch < kOwnSwitchQuiet) return {};
  const bool player_in_game = notice.bar_in_front || scene.client_in_front;
  // 400 ms after the last focus is not due, so the tab is marked; exactly 1000 ms is due.
  const bool due = !scene.last_focus || notice.at - *scene.last_focus >= kAttentionFocusInterval;
  if (scene.focus_on && player_in_game && !scene.panel_open && due) return {.mark = false, .bring = true};
  return {.mark = true, .bring = false};
}

}  // namespace tarvo
