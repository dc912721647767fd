// The hotkey thread's record of its registrations: why a key was refused,
// and which reports reach the bar after the commands it applies.
#include "hotkeys/registration_reports.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {
namespace registration_reports_test {

TEST(KeyRefusal, WindowsKeepsF12AloneAndTheErrorNamesWhoHoldsAKey) {
  struct Case {
    std::uint32_t modifiers;
    std::uint32_t key;
    bool kept;
  };
  const Case cases[] = {
      {0, 0x7B, true},                 // F12
      {ModNoRepeat, 0x7B, true},       // the flag every registration carries is no modifier
      {ModAlt, 0x7B, false},           {ModControl | ModShift, 0x7B, false},
      {0, 0x7A, false},                // F11
      {0, 0x87, false},                // F24
  };
  for (const Case& c : cases) EXPECT_EQ(kept_by_windows(c.modifiers, c.key), c.kept) << c.modifiers << " " << c.key;
  EXPECT_EQ(refusal_of_error(1409), RefusalReason::HeldByOther);  // ERROR_HOTKEY_ALREADY_REGISTERED
  EXPECT_EQ(refusal_of_error(5), RefusalReason::Other);
  EXPECT_EQ(refusal_reason_name(RefusalReason::HeldByOther), "held_by_other");
  EXPECT_EQ(refusal_reason_name(RefusalReason::KeptByWindows), "kept_by_windows");
}

class Reports : public ::testing::Test {
 protected:
  void connect() {
    HotkeyBarSignals signals;
    signals.signals.registrations = [this](RegistrationReport r) { sent.push_back(std::move(r)); };
    apply(HotkeyCommand{std::move(signals)}, {});
  }
  // One command, with the registrations it made (id, refused or not) in between.
  void apply(const HotkeyCommand& command, std::vector<std::pair<std::uint32_t, std::optional<RefusalReason>>> tried) {
    reports.before(command);
    for (const auto& [id, refused] : tried) reports.attempted(id, refused);
    reports.after(command);
  }

  RegistrationReports reports;
  std::vector<RegistrationReport> sent;
};

constexpr auto kHeld = RefusalReason::HeldByOther;

TEST_F(Reports, TheLoadAtStartReachesTheBarThatConnectsLater) {
  apply(HotkeyRegister{}, {{1, std::nullopt}, {2, kHeld}, {3, RefusalReason::KeptByWindows}});
  EXPECT_TRUE(sent.empty());  // no bar yet
  connect();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (RegistrationReport{{{2, kHeld}, {3, RefusalReason::KeptByWindows}}, false}));
}

TEST_F(Reports, ABarThatConnectsBeforeAnyLoadHearsOfTheLoad) {
  connect();
  EXPECT_TRUE(sent.empty());
  apply(HotkeyRegister{}, {{1, std::nullopt}});
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (RegistrationReport{{}, false}));  // every key taken: said as well
}

TEST_F(Reports, AReloadForgetsTheKeysOfBeforeAndSaysItAnswersTheReload) {
  connect();
  apply(HotkeyRegister{}, {{1, kHeld}, {2, std::nullopt}});
  // The refused key is not among the new ones: it is no longer listed.
  apply(HotkeyReload{}, {{4, std::nullopt}, {2, std::nullopt}});
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (RegistrationReport{{}, true}));
  // The same key again, still held; then let go: the next reload takes it.
  apply(HotkeyReload{}, {{1, kHeld}});
  apply(HotkeyReload{}, {{1, std::nullopt}});
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2], (RegistrationReport{{{1, kHeld}}, true}));
  EXPECT_EQ(sent[3], (RegistrationReport{{}, true}));
}

TEST_F(Reports, KeysThatComeAndGoWithoutACommandAreReportedOnlyWhenTheRefusalsChange) {
  connect();
  apply(HotkeyRegister{{}, {}, /*only_in_game=*/true}, {});  // held back: nothing tried yet
  ASSERT_EQ(sent.size(), 1u);
  reports.attempted(1, std::nullopt);  // a game window came to the front: the keys were registered
  reports.settle();
  EXPECT_EQ(sent.size(), 1u);  // nothing refused before or now
  reports.attempted(2, kHeld);
  reports.settle();
  reports.settle();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], (RegistrationReport{{{2, kHeld}}, false}));
  // After a pause the keys come back; the other program let go meanwhile.
  reports.attempted(2, std::nullopt);
  apply(HotkeyPause{false}, {});
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], (RegistrationReport{{}, false}));
  // Empty signals: the bar is gone, nobody is told.
  apply(HotkeyBarSignals{}, {});
  reports.attempted(3, kHeld);
  reports.settle();
  EXPECT_EQ(sent.size(), 3u);
}

}  // namespace registration_reports_test
}  // namespace
}  // namespace tarvo
