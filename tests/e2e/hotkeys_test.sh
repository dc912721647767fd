#!/usr/bin/env bash
# The whole program under Wine with three game clients, driven by its
# system-wide hotkeys the way a player uses them: ALT+SHIFT+1 and ALT+SHIFT+2
# walk the foreground through the clients in the configured tab order (with a
# screenshot of the bar after each press, build/windows/e2e_hotkeys_<n>.png),
# and ALT+SHIFT+C ends the program with status 0 with the press in its log.
# Keys come from another process (win_probe keys, SendInput). Needs DISPLAY
# and the paths that ctest passes in the environment.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

# Tab order Cc, Aa, Bb; the clients start as Aa, Bb, Cc.
write_config order=Cc,Aa,Bb accounts=3 x=100 y=100

for name in aa bb cc; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done

start_bar
check "the bindings are registered" wait_log "Hotkeys registered" 20
check "three bindings registered" test "$(grep -c 'Registered hotkey' < <(new_log))" = 3
wait_log "First frame presented" 10

shots=0
screenshot() {  # screenshot NAME FROM_LINE: once the bar has drawn NAME's client as the active one
  local pid="pid_$1"
  shots=$((shots + 1))
  wait_drawn "Focus changed to window ID: ${!pid}" 10 "$2"  # the focus report travels over the bus to the bar
  shot "e2e_hotkeys_$shots"
}

# The player clicks into Aa's client, then walks with the hotkeys.
from=$(($(log_lines) + 1))
send aa foreground '^ok foreground'
screenshot aa "$from"
press() {  # press COMBO EXPECTED_CLIENT WHAT
  local before from=$(($(log_lines) + 1))
  before=$(activations "$2")
  probe keys "$1" >/dev/null
  check "$3" wait_activation "$2" "$before"
  screenshot "$2" "$from"
}
press alt+shift+1 bb "Next from Aa focuses Bb"
press alt+shift+1 cc "Next from Bb wraps to Cc, the first tab"
press alt+shift+1 aa "Next from Cc focuses Aa"
press alt+shift+2 cc "Back from Aa focuses Cc"
press alt+shift+2 bb "Back from Cc wraps to Bb, the last tab"
# A switch's lines reach the file once the client is active (after its focus report).
check "each press logged Switching window focus" \
  wait_until 5 '[ "$(grep -c "Switching window focus" < <(new_log))" = 5 ]'

# Exit: status 0, and the press is in the file although the process ends at once.
probe keys alt+shift+c >/dev/null
wait "$bar"
status=$?
check "ALT+SHIFT+C ends the program with status 0 (got $status)" test "$status" = 0
check "the Exit press is in the log" logged "Processing hotkey action action=Exit"
check "no shutdown sequence ran" no_log "Stopping observer bridge"

checks_done e2e
