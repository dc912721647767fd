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

  std::vector<std::string> steps;
  std::set<std::pair<std::uint32_t, std::uint32_t>> joined;
  bool attach_works = true;
  std::uint32_t foreground_thread_ = 42;

 private:
  int refusals_;
  bool report_success_;
  bool front_ = false;
};

TEST(ForegroundLadder, EachRefusalClimbsOneRungAndNoThreadStaysJoined) {
  struct Case {
    int refusals;
    ForegroundRung rung;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {0, ForegroundRung::AtOnce, {"set"}},
      {1, ForegroundRung::AfterKey, {"set", "key", "set"}},
      {2, ForegroundRung::AfterAttach, {"set", "key", "set", "attach", "top", "set", "detach"}},
      {3, ForegroundRung::Refused, {"set", "key", "set", "attach", "top", "set", "detach"}},
  };
  for (const bool report_success : {false, true}) {
    for (const Case& c : cases) {
      RefusingControl control(c.refusals, report_success);
      EXPECT_EQ(bring_to_front(0x1234, control), c.rung) << c.refusals << " refusals, success reported "
                                                           << report_success;
      EXPECT_EQ(control.steps, c.steps) << c.refusals;
      EXPECT_TRUE(control.joined.empty()) << c.refusals;
    }
  }
}

TEST(ForegroundLadder, TheLastRungJoinsOnlyAnotherThreadThatExists) {
  struct Case {
    const char* what;
    std::uint32_t foreground_thread;
    bool attach_works;
    std::vector<std::string> steps;
  };
  const std::vector<Case> cases = {
      {"no window in front", 0, true, {"set", "key", "set", "top", "set"}},
      {"this thread in front", 7, true, {"set", "key", "set", "top", "set"}},
      {"the join refused", 42, false, {"set", "key", "set", "attach", "top", "set"}},
  };
  for (const Case& c : cases) {
    RefusingControl control(3, false);
    control.foreground_thread_ = c.foreground_thread;
    control.attach_works = c.attach_works;
    EXPECT_EQ(bring_to_front(0x1234, control), ForegroundRung::Refused) << c.what;
    EXPECT_EQ(control.steps, c.steps) << c.what;
    EXPECT_TRUE(control.joined.empty()) << c.what;
  }
}

}  // namespace
}  // namespace tarvo
