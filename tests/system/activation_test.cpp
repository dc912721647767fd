#include "system/activation.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

// A system that refuses the front a given number of times; a refusal either
// fails the call or, as the system also does, reports success and leaves the
// window behind. It records the steps and which threads are joined.
class RefusingControl final : public ForegroundControl {
 public:
  RefusingControl(int refusals, bool report_success) : refusals_(refusals), report_success_(report_success) {}

  bool set_foreground(std::uintptr_t) override {
    steps.push_back("set");
    if (refusals_ > 0) {
      --refusals_;
      front_ = false;
      return report_success_;
    }
    front_ = true;
    return true;
  }
  bool in_front(std::uintptr_t) override { return front_; }
  void tap_unassigned_key() override { steps.push_back("key"); }
  std::uint32_t foreground_thread() override { return foreground_thread_; }
  std::uint32_t own_thread() override { return 7; }
  bool attach_input(std::uint32_t from, std::uint32_t to, bool attach) override {
    steps.push_back(attach ? "attach" : "detach");
    if (attach) {
      if (!attach_works) return false;
      joined.insert({from, to});
    } else {
      joined.erase({from, to});
    }
    return true;
  }
  void bring_to_top(std::uintptr_t) override { steps.push_back("top"); }
  bool foreground_hung() override { return hung; }

  std::vector<std::string> steps;
  std::set<std::pair<std::uint32_t, std::uint32_t>> joined;
  bool attach_works = true;
  bool hung = false;
  std::uint32_t foreground_thread_ = 42;

 private:
  int refusals_;
  bool report_success_;
  bool front_ = false;
};

// The rung each kind of switch takes: a switch from input this program
// received (a hotkey, a click on the bar) tries SetForegroundWindow at once;
// one from a mouse button the hook swallowed, which Windows refuses at once,
// starts with the unassigned key.
TEST(ForegroundLadder, EachRefusalClimbsOneRungAndNoThreadStaysJoined) {
  struct Case {
    SwitchOrigin origin;
    int refusals;
    ForegroundRung rung;
    std::vector<std::string> steps;
  };
  const auto own = SwitchOrigin::OwnInput;
  const auto swallowed = SwitchOrigin::SwallowedInput;
  const std::vector<Case> cases = {
      {own, 0, ForegroundRung::AtOnce, {"set"}},
      {own, 1, ForegroundRung::AfterKey, {"set", "key", "set"}},
      {own, 2, ForegroundRung::AfterAttach, {"set", "key", "set", "attach", "top", "set", "detach"}},
      {own, 3, ForegroundRung::Refused, {"set", "key", "set", "attach", "top", "set", "detach"}},
      {swallowed, 0, ForegroundRung::AfterKey, {"key", "set"}},
      {swallowed, 1, ForegroundRung::AfterAttach, {"key", "set", "attach", "top", "set", "detach"}},
      {swallowed, 2, ForegroundRung::Refused, {"key", "set", "attach", "top", "set", "detach"}},
  };
  for (const bool report_success : {false, true}) {
    for (const Case& c : cases) {
      RefusingControl control(c.refusals, report_success);
      const auto what = ::testing::Message() << (c.origin == own ? "own input, " : "swallowed input, ") << c.refusals
                                             << " refusals, success reported " << report_success;
      EXPECT_EQ(bring_to_front(0x1234, control, c.origin), c.rung) << what;
      EXPECT_EQ(control.steps, c.steps) << what;
      EXPECT_TRUE(control.joined.empty()) << what;
    }
  }
}

// The join makes SetForegroundWindow wait for the window in front to handle
// its deactivation: it is never made with a hung window, nor with no other
// thread. The last rung's other steps are still taken, and a window that
// comes then is reported as come without the join.
TEST(ForegroundLadder, TheLastRungJoinsOnlyAnotherThreadThatExistsAndAnswers) {
  struct Case {
    const char* what;
    std::uint32_t foreground_thread;
    bool attach_works;
    bool hung;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"no window in front", 0, true, false, {"set", "key", "set", "top", "set"}},
      {"this thread in front", 7, true, false, {"set", "key", "set", "top", "set"}},
      {"the join refused", 42, false, false, {"set", "key", "set", "attach", "top", "set"}},
      {"a hung window in front", 42, true, true, {"set", "key", "set", "top", "set"}},
  };
  for (const Case& c : cases) {
    for (const int refusals : {2, 3}) {
      RefusingControl control(refusals, false);
      control.foreground_thread_ = c.foreground_thread;
      control.attach_works = c.attach_works;
      control.hung = c.hung;
      EXPECT_EQ(bring_to_front(0x1234, control), refusals == 2 ? ForegroundRung::AfterTop : ForegroundRung::Refused)
          << c.what << ", " << refusals << " refusals";
      EXPECT_EQ(control.steps, c.steps) << c.what;
      EXPECT_TRUE(control.joined.empty()) << c.what;
    }
  }
}

}  // namespace
}  // namespace tarvo
