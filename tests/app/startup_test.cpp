/*
 * Feeds three windows to seed_registry through a callback that fails for the second, then checks
 * that the callback saw them all in order and that the failure left a single log record carrying
 * the window's id and the error text.
 */
#include <gtest/gtest.h>

#include "app/startup.hpp"
#include "support/log_capture.hpp"

namespace tarvo {
namespace {

TEST(Seeding, EveryWindowIsReportedAndOneFailureDoesNotStopTheOthers) {
  testing::LogCapture logs("info");
  const std::vector<TabInstance> found{{1, "a", false, {}}, {2, "b", false, {}}, {3, "c", false, {}}};
  std::vector<WindowId> reported;
  seed_registry(found, [&](TabInstance t) -> std::expected<void, EventBusError> {
    reported.push_back(t.id);
    if (t.id == 2) return std::unexpected(EventBusError{EventBusErrorKind::ChannelSend, "channel closed"});
    return {};
  });
  // Id 3 is the telling entry: it is reached only if the loop goes on after the error returned for
  // id 2.
  EXPECT_EQ(reported, (std::vector<WindowId>{1, 2, 3}));
  const auto records = logs.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].message, "Failed to seed window");
  EXPECT_EQ(testing::LogCapture::field(records[0], "id"), "2");
  EXPECT_EQ(testing::LogCapture::field(records[0], "error"), "Channel send error: channel closed");
}

}  // namespace
}  // namespace tarvo
