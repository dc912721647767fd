#include "hotkeys/mouse_hook_watch.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Two looks a second apart: whether the input passed the hook by.
TEST(MouseHookWatch, InputThatPassedTheHookBy) {
  const MouseHookLook before{5000, 4800, 100, 100, true};
  struct Case {
    const char* what;
    MouseHookLook now;
    bool missed;
  };
  const Case cases[] = {
      {"the mouse moved and the hook saw it", {6000, 5900, 300, 120, true}, false},
      {"the mouse moved and the hook saw nothing", {6000, 5900, 300, 120, false}, true},
      {"keys typed, the mouse still", {6000, 5900, 100, 100, false}, false},
      {"nothing at all", {6000, 4800, 100, 100, false}, false},
      {"a program moved the cursor: no input", {6000, 4800, 640, 360, false}, false},
      {"moved along one axis", {6000, 5900, 100, 99, false}, true},
      // The system does not promise that the last input's tick grows (SendInput brings its own).
      {"injected input stamped earlier", {6000, 4700, 300, 120, false}, true},
      {"across the ticks' wrap", {0x0000'0100u, 0x0000'0080u, 300, 120, false}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(hook_missed_input(before, c.now), c.missed) << c.what;
}

TEST(MouseHookWatch, TicksWrapEvery49Days) {
  struct Case {
    std::uint32_t a, b;
    bool after;
  };
  for (const Case c : {Case{2, 1, true}, Case{1, 2, false}, Case{5, 5, false}, Case{0x10, 0xFFFF'FFF0u, true},
                       Case{0xFFFF'FFF0u, 0x10, false}, Case{0x7FFF'FFFFu, 0, true}}) {
    EXPECT_EQ(tick_after(c.a, c.b), c.after) << c.a << " after " << c.b;
  }
  MouseHookWatch watch;
  watch.installed({0xFFFF'FE00u, 0, 0, 0, false}, /*after_removal=*/false);
  EXPECT_EQ(watch.until_next(0xFFFF'FE00u), 1000u);
  EXPECT_EQ(watch.until_next(0xFFFF'FF00u), 744u) << "1000 ms after 0xFFFFFE00 is 0x1E8 past the wrap";
  EXPECT_EQ(watch.until_next(0x0000'01E8u), 0u);
  EXPECT_EQ(watch.until_next(0x0000'4000u), 0u) << "late: due at once";
}

// A removal is told once: a hook put back is judged again only once it has been called.
TEST(MouseHookWatch, ARemovalIsFoundOnceAndTheNewHookJudgedOnceCalled) {
  MouseHookWatch watch;
  std::uint32_t tick = 1000;
  int x = 0;
  // A second of mouse input, seen by the hook or not.
  const auto look = [&](bool called) { return MouseHookLook{tick += 1000, tick - 10, x += 7, 0, called}; };
  watch.installed({tick, 0, x, 0, false}, /*after_removal=*/false);
  EXPECT_TRUE(watch.removed(look(false))) << "a first hook is judged from its first look";
  watch.installed({tick, tick - 10, x, 0, false}, /*after_removal=*/true);
  EXPECT_FALSE(watch.removed(look(false))) << "put back, not yet called (a window it is not shown under the pointer)";
  EXPECT_FALSE(watch.removed(look(false)));
  EXPECT_FALSE(watch.removed(look(true))) << "called: judged from now on";
  EXPECT_FALSE(watch.removed(look(true)));
  EXPECT_TRUE(watch.removed(look(false))) << "removed again";
}

}  // namespace
}  // namespace tarvo
