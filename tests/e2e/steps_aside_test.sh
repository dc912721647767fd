#!/usr/bin/env bash
# The bar that steps aside, under Wine with three game clients and another
# program: hidden while the other program is in front and back with a client
# (never on the way between two clients), hidden and shown by its own key
# (CTRL+F12), the other clients minimised after a switch but the one named in
# never_minimize, a minimised client restored by a switch back, a program that
# reports nothing of its own in front hiding it too, and the configuration
# file untouched throughout. TARVO_ROZU_HOOKS_ONLY=1 in the
# environment runs it the way Windows does (hooks alone). Needs DISPLAY (a
# private Xvfb from scripts/test) and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Mint options='"hide_when_not_in_game": true, "toggle_bar_hotkey": "CTRL+F12",
  "minimize_inactive": true, "never_minimize": ["Mint"]'
cp "$config" "$work/config.before"

for name in kiwi lime mint; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done
mkdir -p "$work/other"
cp "$TARVO_FAKE_CLIENT" "$work/other/Notes.exe"
start_client notes "Notes" "$work/other/Notes.exe" || exit 1

send kiwi foreground '^ok foreground'
start_bar ${TARVO_ROZU_HOOKS_ONLY:+TARVO_ROZU_HOOKS_ONLY=$TARVO_ROZU_HOOKS_ONLY}
check "no option was turned off" no_log "Config option ignored"
wait_log "First frame presented" 10

shown() { probe wait TarvoRozuWindow 0 >/dev/null 2>&1; }
hidden() { ! shown; }
# is NAME PATTERN: a fresh placement report of NAME's window matches PATTERN.
is() { send "$1" placement '^ok placement' && [[ $(grep '^ok placement' "$work/$1.out" | tail -n1) =~ $2 ]]; }
press() {  # press COMBO EXPECTED_CLIENT WHAT
  local before
  before=$(activations "$2")
  probe keys "$1" >/dev/null
  check "$3" wait_activation "$2" "$before"
}

# 1. Another program in front hides the bar; a client brings it back.
check "with a client in front the bar shows" wait_until 10 shown
send notes foreground '^ok foreground'
check "another program in front hides the bar" wait_until 10 hidden
check "the bar logged it" wait_log "Bar hidden" 10
send lime foreground '^ok foreground'
check "a client in front shows it again" wait_until 10 shown
check "the client kept the focus" send lime placement 'foreground=1'

# 2. Switches between clients never hide it on the way.
log_mark
press alt+shift+1 mint "Next from Lime: Mint"
press alt+shift+2 lime "Back from Mint: Lime"
check "no switch between clients hid the bar" no_log "Bar hidden"

# 3. The show/hide key, whatever is in front.
probe keys ctrl+f12 >/dev/null
check "CTRL+F12 hides the bar" wait_until 10 hidden
send kiwi foreground '^ok foreground'
sleep 0.5
check "a client in front leaves a bar hidden by the key hidden" hidden
send notes foreground '^ok foreground'
probe keys ctrl+f12 >/dev/null
sleep 0.5
check "with another program in front the key still answers, the option keeps the bar hidden" hidden
check "the key was taken by the bar, not the program in front" wait_log "Bar shown by its key" 10
send kiwi foreground '^ok foreground'
check "back in a client the bar shows" wait_until 10 shown

# 4. A switch minimises the others but Mint (never_minimize); a switch back restores.
log_mark
press alt+shift+1 lime "Next from Kiwi: Lime"
check "Kiwi is minimised after the switch" wait_until 10 is kiwi 'iconic=1'
check "Mint, never minimised, is not" send mint placement 'iconic=0'
check "Lime is in front and not minimised" send lime placement 'iconic=0 zoomed=0 foreground=1'
press alt+shift+2 kiwi "Back from Lime brings minimised Kiwi back"
check "Kiwi is restored and in front" wait_until 10 is kiwi 'iconic=0 zoomed=0 foreground=1'
check "and Lime is minimised in its turn" wait_until 10 is lime 'iconic=1'
check "the bar stayed through the switches" shown

# 5. A client brought forward without the bar minimises nothing.
send mint foreground '^ok foreground'
sleep 0.5
check "a client the player brings forward minimises nothing" send kiwi placement 'iconic=0'

# 6. A program that reports nothing of its own (Wine's notepad) in front hides
# the bar too. Windows reports every change of the window in front; Wine
# reports none, so win_probe fronts does it here, for every window but the
# test clients' (which report their own).
"${TARVO_WINE_RUN:-wine}" "$TARVO_PROBE" fronts 60 >"$work/fronts.out" 2>/dev/null &
pids+=($!)
wait_for "$work/fronts.out" '^following' 20
WINEDEBUG=err+all "${TARVO_WINE_RUN:-wine}" notepad >"$work/notepad.out" 2>&1 &
pids+=($!)
check "Wine's notepad opened its window" run "$TARVO_PROBE" wait Notepad 20000
check "a program that reports nothing, in front, hides the bar" wait_until 15 hidden
send kiwi foreground '^ok foreground'
check "a client in front shows it again" wait_until 10 shown

check "the configuration file is untouched" cmp -s "$config" "$work/config.before"
stop_bar
check "the bar ends with status 0" test $? = 0
checks_done e2e
