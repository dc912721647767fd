#include "hotkeys/mouse_buttons.hpp"

#include <gtest/gtest.h>

#include "models/hotkey.hpp"

namespace tarvo {
namespace {

// Button × modifiers × bindings × paused → swallowed or passed, and the press reported.
TEST(MouseButtons, TheHooksDecision) {
  MouseButtons buttons;
  ASSERT_TRUE(buttons.add(hotkey_id(0, kVkSideButton2)));               // MOUSE5
  ASSERT_TRUE(buttons.add(hotkey_id(ModControl, kVkSideButton1)));      // CTRL+MOUSE4
  EXPECT_FALSE(buttons.add(hotkey_id(0, 0x41))) << "a key is no mouse button";
  struct Case {
    const char* what;
    MouseButton button;
    bool down;
    std::uint32_t modifiers;
    bool paused;
    bool swallow;
    bool press;
  };
  const Case cases[] = {
      {"bound side button", MouseButton::Side2, true, 0, false, true, true},
      {"... its release", MouseButton::Side2, false, 0, false, true, false},
      {"with a modifier it is another binding", MouseButton::Side2, true, ModShift, false, false, false},
      {"... whose release passes", MouseButton::Side2, false, ModShift, false, false, false},
      {"CTRL+MOUSE4", MouseButton::Side1, true, ModControl, false, true, true},
      {"... released after CTRL", MouseButton::Side1, false, 0, false, true, false},
      {"MOUSE4 alone is unbound", MouseButton::Side1, true, 0, false, false, false},
      {"the middle button is unbound", MouseButton::Middle, true, 0, false, false, false},
      {"left never", MouseButton::Left, true, 0, false, false, false},
      {"right never", MouseButton::Right, false, 0, false, false, false},
      {"paused: a bound press passes", MouseButton::Side2, true, 0, true, false, false},
      {"... and its release", MouseButton::Side2, false, 0, true, false, false},
      {"unknown buttons pass", MouseButton::Other, true, 0, false, false, false},
  };
  for (const Case& c : cases) {
    const MouseVerdict v = buttons.decide({c.button, c.down}, c.modifiers, c.paused);
    EXPECT_EQ(v.swallow, c.swallow) << c.what;
    EXPECT_EQ(v.press.has_value(), c.press) << c.what;
  }
  EXPECT_EQ(buttons.decide({MouseButton::Side2, true}, 0, false).press, hotkey_id(0, kVkSideButton2));

  // A binding removed between press and release: the release still goes with its press.
  buttons.remove(hotkey_id(0, kVkSideButton2));
  EXPECT_TRUE(buttons.decide({MouseButton::Side2, false}, 0, false).swallow);
  EXPECT_FALSE(buttons.decide({MouseButton::Side2, true}, 0, false).swallow);
  buttons.remove(hotkey_id(ModControl, kVkSideButton1));
  EXPECT_TRUE(buttons.empty());
}

// A press swallowed by a hook that Windows then removed: its release never
// came. The hook put back forgets it, so that a later unbound press of that
// button (SHIFT+MOUSE5 here) keeps its release and never stays down.
TEST(MouseButtons, ANewHookForgetsAPressWhoseReleaseNeverCame) {
  MouseButtons buttons;
  ASSERT_TRUE(buttons.add(hotkey_id(0, kVkSideButton2)));
  ASSERT_TRUE(buttons.add(hotkey_id(0, kVkMiddleButton)));
  EXPECT_TRUE(buttons.decide({MouseButton::Side2, true}, 0, false).swallow);
  EXPECT_TRUE(buttons.decide({MouseButton::Middle, true}, 0, false).swallow);
  buttons.forget_swallowed();
  EXPECT_FALSE(buttons.decide({MouseButton::Side2, true}, ModShift, false).swallow);
  EXPECT_FALSE(buttons.decide({MouseButton::Side2, false}, ModShift, false).swallow) << "the unbound press keeps its release";
  EXPECT_FALSE(buttons.decide({MouseButton::Middle, false}, 0, false).swallow);
  // The bindings stay.
  EXPECT_TRUE(buttons.decide({MouseButton::Side2, true}, 0, false).swallow);
  EXPECT_TRUE(buttons.decide({MouseButton::Side2, false}, 0, false).swallow);
}

}  // namespace
}  // namespace tarvo
