#!/usr/bin/env bash
# The mouse hook that Windows removes: in the Windows-like mode
# (TARVO_ROZU_HOOKS_ONLY=1) the hotkey thread drops its low-level mouse hook
# after every bound press (TARVO_ROZU_DROP_MOUSE_HOOK=1), as Windows removes a
# hook that answered too slowly. Without it MOUSE5 reaches the client; once the
# mouse moves, the thread finds the hook gone, puts it back with one WARN per
# removal, and MOUSE5 switches again. Needs DISPLAY (a private Xvfb from
# scripts/test) and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Mint options='"extra_hotkeys": [{"keys": "MOUSE5", "action": "NextWindow"}]'

for name in kiwi lime mint; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done
send kiwi foreground '^ok foreground'
start_bar TARVO_ROZU_HOOKS_ONLY=1 TARVO_ROZU_DROP_MOUSE_HOOK=1
check "the test mode drops the mouse hook" wait_log "Test mode: the mouse hook is dropped after bound presses" 20
check "MOUSE5 is registered" wait_log 'Registered hotkey key="MOUSE5"' 20
wait_log "First frame presented" 10

# The pointer over the middle of Kiwi's window (its X window, by its title).
over_kiwi() {
  local id
  id=$(xdotool search --name "^Kiwi - Warden" | head -n1)
  [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id")" && xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
x2_seen() { cat "$work"/{kiwi,lime,mint}.out | grep -c "^button x2"; }
removals() { grep -c "Mouse hook removed by the system: installed again" < <(new_log); }
# The mouse moves a little at a time until the log counts COUNT removals (10 s at most).
wiggle_until_removals() {
  local i
  for i in $(seq 1 40); do
    xdotool mousemove_relative -- $(((i % 2) * 8 - 4)) 0
    [ "$(removals)" -ge "$1" ] && return 0
    sleep 0.25
  done
  return 1
}

# 1. MOUSE5 switches, and the hook goes with that press.
over_kiwi
before=$(activations lime)
xdotool click 9
check "MOUSE5 switches Kiwi to Lime" wait_activation lime "$before"
check "the hook is dropped after the press" wait_log "Test mode: mouse hook dropped" 10

# 2. Without its hook, MOUSE5 reaches the client under the pointer.
seen=$(x2_seen)
xdotool click 9
check "without the hook MOUSE5 reaches the client" wait_until 5 '[ "$(x2_seen)" -gt "$seen" ]'
check "no removal is told before the mouse moves" test "$(removals)" = 0

# 3. The mouse moves: the hook is found gone and put back, once.
check "the removal is found once the mouse moves" wiggle_until_removals 1
# Three more looks with the mouse moving: the hook put back sees it all.
for i in $(seq 1 12); do xdotool mousemove_relative -- $(((i % 2) * 8 - 4)) 0; sleep 0.25; done
check "one WARN for one removal" test "$(removals)" = 1

# 4. MOUSE5 switches again (and the hook goes once more).
send kiwi foreground '^ok foreground'
over_kiwi
before=$(activations lime)
seen=$(x2_seen)
xdotool click 9
check "MOUSE5 switches Kiwi to Lime again" wait_activation lime "$before"
check "no client saw that press" test "$(x2_seen)" = "$seen"

# 5. A second removal is told once more.
check "the second removal is found" wiggle_until_removals 2
check "two WARNs for two removals" test "$(removals)" = 2

stop_bar
check "the bar ends with status 0" test $? = 0
checks_done e2e
