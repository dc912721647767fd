#include "views/bar_visibility.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

// Option × what is in front × the show/hide key × the panel → on the screen.
TEST(BarVisibility, TheKeyThenThePanelThenTheWindowInFront) {
  struct Case {
    BarVisibility v;
    bool shown;
  };
  const Case cases[] = {
      {{false, false, false, false}, true},         // without the option the bar always shows
      {{true, std::nullopt, false, false}, true},   // nothing reported yet
      {{true, true, false, false}, true},           // a game window (or the bar) in front
      {{true, false, false, false}, false},         // another program in front
      {{true, false, false, true}, true},           // ... but the panel is open
      {{false, true, true, false}, false},          // hidden by the key
      {{true, true, true, true}, false},            // the key wins over everything
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bar_shown(c.v), c.shown) << c.v.hide_outside_game << " " << c.v.game_in_front.value_or(-1) << " "
                                       << c.v.hidden_by_key << " " << c.v.panel_open;
  }
}

// Asked for (the icon, a second start) while another program is in front: the
// bar shows until a game window comes to the front; the key's state goes too.
TEST(BarVisibility, ARequestToSeeTheBarLastsUntilAGameIsInFront) {
  BarVisibility v{true, false, true, false};
  show_on_request(v);
  EXPECT_TRUE(bar_shown(v));
  EXPECT_FALSE(v.hidden_by_key);
  note_front(v, false);  // still another program
  EXPECT_TRUE(bar_shown(v));
  note_front(v, true);
  note_front(v, false);  // the player left the game: the option again
  EXPECT_FALSE(bar_shown(v));

  show_on_request(v);
  hide_on_request(v);
  EXPECT_FALSE(bar_shown(v));
  note_front(v, true);
  EXPECT_FALSE(bar_shown(v));  // hidden as by the key, whatever is in front
}

}  // namespace
}  // namespace tarvo
