// The record the built-in default configuration text describes, written out
// by hand so that tests compare against it rather than against the parser.
#pragma once

#include "models/config.hpp"

namespace tarvo::testing {

inline Config default_config_record() {
  Config c;
  c.hot_keys = {{"1", {"ALT", "SHIFT"}, HotkeyAction::NextWindow},
                {"2", {"ALT", "SHIFT"}, HotkeyAction::BackWindow},
                {"C", {"ALT", "SHIFT"}, HotkeyAction::Exit}};
  c.accounts = 8;
  return c;
}

}  // namespace tarvo::testing
