/*
 * Compares the text forms of tab records, observer events and window events with exact strings,
 * first in full and then redacted, and checks the two clock conversions at the edges of their
 * ranges. The text tests build a table of rendered and expected strings and compare it row by row,
 * so a changed field name, field order or escape shows up as a mismatch. The tests share only one
 * sample tab and can run in any order.
 */
#include <gtest/gtest.h>

#include "models/window_events.hpp"

namespace tarvo {
namespace {

// The name is filled in by hand, not derived from the title, so the text tests do not depend on
// title parsing.
TabInstance kiwi() { return TabInstance{5150, "Kiwi - Class - 3.1 - Release", true, "Kiwi"}; }

TEST(DiagnosticForm, RecordsAndEvents) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {to_diag(kiwi()),
       R"(TabInstance { id: 5150, title: "Kiwi - Class - 3.1 - Release", active: true, char_name: Some("Kiwi") })"},
      {to_diag(TabInstance{7, "Tarvo", false, std::nullopt}),
       R"(TabInstance { id: 7, title: "Tarvo", active: false, char_name: None })"},
      {to_diag(ObserverEvent{WindowActivated{42, std::nullopt, 1000}}),
       "WindowActivated { window_id: 42, previous_window_id: None, timestamp: 1000 }"},
      {to_diag(ObserverEvent{WindowActivated{42, 41u, 1}}),
       "WindowActivated { window_id: 42, previous_window_id: Some(41), timestamp: 1 }"},
      {to_diag(ObserverEvent{WindowCreated{9, "a\"b\\c\nd", 9, 3}}),
       R"(WindowCreated { window_id: 9, title: "a\"b\\c\nd", process_id: 9, timestamp: 3 })"},
      {to_diag(WindowEvent{ev::WindowDetected{kiwi(), 12}}),
       R"(WindowDetected { instance: TabInstance { id: 5150, title: "Kiwi - Class - 3.1 - Release", active: true, char_name: Some("Kiwi") }, timestamp: 12 })"},
      {to_diag(WindowEvent{ev::RefreshRequested{}}), "RefreshRequested"},
      {to_diag(WindowEvent{ev::FocusChanged{std::nullopt, 3, 4}}),
       "FocusChanged { previous_id: None, current_id: 3, timestamp: 4 }"},
      {to_diag(WindowEvent{ev::WindowListRefreshed{{}, 5}}), "WindowListRefreshed { instances: [], timestamp: 5 }"},
      {to_diag(WindowEvent{ev::WindowListRefreshed{{TabInstance{1, "x", false, {}}, TabInstance{2, "y", false, {}}}, 5}}),
       R"(WindowListRefreshed { instances: [TabInstance { id: 1, title: "x", active: false, char_name: None }, TabInstance { id: 2, title: "y", active: false, char_name: None }], timestamp: 5 })"},
      {to_diag(WindowEvent{ev::TabOrderChanged{{1, 2}, {}}}), "TabOrderChanged { old_order: [1, 2], new_order: [] }"},
      {to_diag(WindowEvent{ev::ShowWindowFailed{3, "nope\x1b[31m"}}),
       R"(ShowWindowFailed { window_id: 3, error: "nope\u{1b}[31m" })"},
      {to_diag(WindowEvent{ev::SystemError{"op", "err", 0}}),
       R"(SystemError { operation: "op", error: "err", timestamp: 0 })"},
  };
  // EXPECT_EQ lets the loop go on, so one mismatch does not hide the later rows.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// A present name becomes Some("<redacted>") while a missing one stays None, so the redacted text
// still tells whether a tab had a name.
TEST(DiagnosticForm, RedactedFormHidesTitlesAndNamesAndKeepsTheRest) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {to_redacted_diag(WindowEvent{ev::WindowListRefreshed{{kiwi(), TabInstance{7, "Tarvo", false, std::nullopt}}, 5}}),
       R"(WindowListRefreshed { instances: [TabInstance { id: 5150, title: "<redacted>", active: true, char_name: Some("<redacted>") }, TabInstance { id: 7, title: "<redacted>", active: false, char_name: None }], timestamp: 5 })"},
      {to_redacted_diag(WindowEvent{ev::TitleChanged{5150, "Tarvo", "Kiwi - Class - 3.1 - Release", 8}}),
       R"(TitleChanged { window_id: 5150, old_title: "<redacted>", new_title: "<redacted>", timestamp: 8 })"},
      {to_redacted_diag(ObserverEvent{WindowTitleChanged{9, "a", "Kiwi", 3}}),
       R"(WindowTitleChanged { window_id: 9, old_title: "<redacted>", new_title: "<redacted>", timestamp: 3 })"},
      {to_redacted_diag(ObserverEvent{WindowCreated{9, "Kiwi", 9, 3}}),
       R"(WindowCreated { window_id: 9, title: "<redacted>", process_id: 9, timestamp: 3 })"},
      // Nothing to hide: the same text as the full form.
      {to_redacted_diag(WindowEvent{ev::ShowWindowFailed{3, "denied"}}), to_diag(WindowEvent{ev::ShowWindowFailed{3, "denied"}})},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

TEST(Clocks, ObserverMillisecondsClampBefore1970) {
  EXPECT_EQ(observer_millis_from_filetime(0), 0u);
  // One tick before 1970 must give 0; a plain unsigned subtraction would wrap to a huge value.
  EXPECT_EQ(observer_millis_from_filetime(116444736000000000ull - 1), 0u);
  EXPECT_EQ(observer_millis_from_filetime(116444736000000000ull), 0u);
  // A tick is 100 ns, so 12345678 ticks are 1234.5678 ms, and the fraction is cut off, not
  // rounded.
  EXPECT_EQ(observer_millis_from_filetime(116444736000000000ull + 12345678), 1234u);
  const auto now = observer_clock();
  EXPECT_GT(now, 1700000000000ull);  // after 2023
}

TEST(Clocks, EventNanosecondsZeroWhenOutOfRange) {
  // The arguments are seconds and nanoseconds: 1 * 1000000000 + 5.
  EXPECT_EQ(event_nanos(1, 5), 1000000005u);
  EXPECT_EQ(event_nanos(-1, 0), 0u);
  // Year 2262 and later do not fit a signed 64-bit nanosecond count.
  EXPECT_EQ(event_nanos(9223372036, 854775807), 9223372036854775807u);
  // One nanosecond above the largest signed 64-bit value gives 0 instead of wrapping to a negative
  // count.
  EXPECT_EQ(event_nanos(9223372036, 854775808), 0u);
  // Here the seconds alone are too many: 9.3e18 ns exceeds the limit of about 9.22e18.
  EXPECT_EQ(event_nanos(9300000000, 0), 0u);
  EXPECT_GT(event_clock(), 1700000000000000000ull);
}

}  // namespace
}  // namespace tarvo
