#!/usr/bin/env bash
# The options under Wine with three game clients (Kiwi, Lime, Fig) and one
# other program (Notes, the test client under another name, so it is no game
# client), keys from another process (win_probe keys, SendInput):
#   hotkeys_only_in_game  with another program in front a hotkey reaches that
#                         program and switches nothing; in a client it switches
#   character_hotkeys     a character's key focuses that client from any other
#   cycle_groups          next and back go through the members only, in order
#   restore_minimized     a minimised client comes back as it was (maximised
#                         when it was) and in front
# The bar runs with TARVO_ROZU_HOOKS_ONLY=1: the keys follow the window in
# front through the foreground hook alone (the clients report their
# activations the way Windows does), without the poll Wine otherwise gets.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

write_config - <<'EOF'
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": ["Kiwi", "Lime", "Fig"],
  "accounts": 3,
  "x": 100,
  "y": 100,
  "hotkeys_only_in_game": true,
  "character_hotkeys": {"Kiwi": "ALT+F1", "Lime": "ALT+F2"},
  "cycle_groups": [{"name": "Pair", "members": ["Fig", "Kiwi"], "next": "ALT+SHIFT+3", "back": "ALT+SHIFT+4"}],
  "restore_minimized": true
}
EOF

for name in kiwi lime fig; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done
mkdir -p "$work/other"
cp "$TARVO_FAKE_CLIENT" "$work/other/Notes.exe"
start_client notes "Notes" "$work/other/Notes.exe" || exit 1

start_bar TARVO_ROZU_HOOKS_ONLY=1
check "the bindings are registered or wait for a game window" wait_log "Hotkeys registered" 20
check "no option was turned off" no_log "Config option ignored"
wait_log "First frame presented" 10

# Whether the keys are registered now: the last report of the window in front let them be.
armed() {
  local last
  last=$(grep -E 'Hotkeys (registered for the window|released while|wait for a game)' < <(new_log) | tail -n 1)
  [[ $last == *"registered for the window"* ]] || { [ -z "$last" ] && ! logged "Hotkeys wait for a game"; }
}
released() { ! armed; }
front() {  # front NAME: NAME's window to the front, waited for until the keys followed it
  local before
  before=$(activations "$1")
  send "$1" foreground '^ok foreground' && wait_activation "$1" "$before" || return 1
  if [ "$1" = notes ]; then wait_until 10 released; else wait_until 10 armed; fi
}
press() {  # press COMBO EXPECTED_CLIENT WHAT
  local before
  before=$(activations "$2")
  sleep 0.16  # two presses of one key closer than 150 ms count once (the debounce)
  probe keys "$1" >/dev/null
  check "$3" wait_activation "$2" "$before"
}

# 1. Only in game: another program in front gets the key, and nothing switches.
check "another program in front: the keys are released" front notes
from=$(log_lines)
probe keys alt+shift+1 >/dev/null
check "ALT+SHIFT+1 reaches the program in front" wait_until 10 'grep -q "^keydown vk=49" "$work/notes.out"'
check "and switches nothing" test "$(grep -c 'Switching window focus' < <(new_log $((from + 1))))" = 0
check "a client in front: the keys are registered again" front kiwi
press alt+shift+1 lime "ALT+SHIFT+1 in a client switches: Kiwi to Lime"

# 2. A character's key focuses that client from any other.
front fig
press alt+f1 kiwi "ALT+F1 focuses Kiwi from Fig"
press alt+f2 lime "ALT+F2 focuses Lime from Kiwi"

# 3. The group goes through its members only, in the order of members, wrapping.
# (Next and back take turns: under Wine a key pressed again right after its
# release can still read as held, and a held key's press counts as a repeat.)
press alt+shift+3 fig "the group's next from Lime, no member: the first member, Fig"
press alt+shift+4 kiwi "back from Fig wraps to the last member, Kiwi"
press alt+shift+3 fig "next from Kiwi wraps to Fig, never Lime"
press alt+shift+4 kiwi "back from Fig: Kiwi"
check "Lime was never a group's target" test "$(activations lime)" = 2

# 4. A minimised client comes back as it was, in front: maximised when it was.
send kiwi maximize '^ok maximize'
send kiwi minimize '^ok minimize'
send fig minimize '^ok minimize'
check "Kiwi is minimised" send kiwi placement 'iconic=1'
check "Fig is minimised" send fig placement 'iconic=1'
front lime
press alt+f1 kiwi "ALT+F1 brings minimised Kiwi to the front"
check "Kiwi is maximised again and in front" send kiwi placement 'iconic=0 zoomed=1 foreground=1'
press alt+shift+3 fig "the group's next brings minimised Fig to the front"
check "Fig is restored, not maximised, and in front" send fig placement 'iconic=0 zoomed=0 foreground=1'
check "each restore is logged" wait_until 5 '[ "$(grep -c "Restoring minimised window" < <(new_log))" = 2 ]'

stop_bar
check "the bar ends with status 0" test $? = 0
checks_done options
