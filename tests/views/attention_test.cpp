/*
 * Runs judge_flash over a table of situations and checks whether a client's flash marks its tab,
 * brings the client forward or does nothing. Each case starts from the same situation and names
 * only what differs. The loop turns it into a notice, which describes the flash, and a scene,
 * which describes the options and the bar, and compares the verdict.
 */
#include "views/attention.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <vector>

namespace tarvo {
namespace {

using namespace std::chrono_literals;

constexpr WindowId kFlashing = 7;
constexpr WindowId kOtherClient = 8;
constexpr WindowId kOtherProgram = 99;
// Well after the clock's epoch, so the times computed by subtraction below stay positive.
const AttentionClock::time_point kNow{std::chrono::seconds(10)};

// A flash of client 7 while client 8 is in front, changed by the case's fields.
struct Case {
  const char* what;
  bool focus_on = false;
  std::optional<WindowId> foreground = kOtherClient;
  bool client_in_front = true;
  bool bar_in_front = false;
  bool marks_on = true;
  bool is_client = true;
  bool panel_open = false;
  std::optional<std::chrono::milliseconds> own_switch_ago;
  std::optional<std::chrono::milliseconds> last_focus_ago;
  AttentionVerdict verdict;
};

TEST(AttentionRules, WhenAFlashMarksATabAndWhenItBringsTheClient) {
  const AttentionVerdict none{};
  const AttentionVerdict mark{.mark = true};
  const AttentionVerdict bring{.bring = true};
  // Both time limits are one second and end exactly there: 999 ms after the program's own switch
  // gives nothing, 1000 ms gives a mark. The own switch silences the flash altogether, while a
  // recent focus, an open panel or another program in front only turns bringing into marking. With
  // marks off, the focus option has no effect.
  const std::vector<Case> cases = {
      {.what = "another client in front", .verdict = mark},
      {.what = "the option off", .marks_on = false, .verdict = none},
      {.what = "no client's window", .is_client = false, .verdict = none},
      {.what = "the client itself in front", .foreground = kFlashing, .verdict = none},
      {.what = "another program in front", .foreground = kOtherProgram, .client_in_front = false, .verdict = mark},
      {.what = "no window in front", .foreground = std::nullopt, .client_in_front = false, .verdict = mark},
      {.what = "0.4 s after this program's switch", .own_switch_ago = 400ms, .verdict = none},
      {.what = "0.999 s after it", .own_switch_ago = 999ms, .verdict = none},
      {.what = "1 s after it", .own_switch_ago = 1000ms, .verdict = mark},
      {.what = "focus: a client in front", .focus_on = true, .verdict = bring},
      {.what = "focus: the bar in front", .focus_on = true, .foreground = std::nullopt, .client_in_front = false,
       .bar_in_front = true, .verdict = bring},
      {.what = "focus: another program in front", .focus_on = true, .foreground = kOtherProgram,
       .client_in_front = false, .verdict = mark},
      {.what = "focus: the panel open", .focus_on = true, .panel_open = true, .verdict = mark},
      {.what = "focus: 0.5 s after the last", .focus_on = true, .last_focus_ago = 500ms, .verdict = mark},
      {.what = "focus: 1 s after the last", .focus_on = true, .last_focus_ago = 1000ms, .verdict = bring},
      {.what = "focus without marks", .focus_on = true, .marks_on = false, .verdict = none},
      {.what = "focus: right after this program's switch", .focus_on = true, .own_switch_ago = 100ms, .verdict = none},
  };
  for (const Case& c : cases) {
    FlashNotice notice{.id = kFlashing, .foreground = c.foreground, .bar_in_front = c.bar_in_front, .at = kNow};
    // Set only when the case gives a time, so "never switched" stays distinct from "switched long
    // ago"; last_focus is handled the same way.
    if (c.own_switch_ago) notice.own_switch = kNow - *c.own_switch_ago;
    AttentionScene scene{.marks_on = c.marks_on,
                         .focus_on = c.focus_on,
                         .is_client = c.is_client,
                         .client_in_front = c.client_in_front,
                         .panel_open = c.panel_open};
    if (c.last_focus_ago) scene.last_focus = kNow - *c.last_focus_ago;
    EXPECT_EQ(judge_flash(notice, scene), c.verdict) << c.what;
  }
}

}  // namespace
}  // namespace tarvo
