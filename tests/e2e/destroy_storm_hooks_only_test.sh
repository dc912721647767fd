#!/usr/bin/env bash
# The bar with the window-event hooks alone (TARVO_ROZU_HOOKS_ONLY=1, as on
# Windows) while another program creates and destroys windows many times a
# second, each destruction reported as Windows reports it (win_probe churn):
# every report reaches the bar, which keeps its three tabs; a client's own
# close still removes its tab at once; and the Next key still switches.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Mint x=800 y=600

width() { bar_rect | cut -d' ' -f3; }
wait_width() {  # wait_width PIXELS
  local wanted=$1
  wait_until 10 '[ "$(width)" = "$wanted" ]'
}

for name in kiwi lime mint; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done
send kiwi foreground '^ok foreground'
start_bar TARVO_ROZU_HOOKS_ONLY=1
check "the hooks observe alone" wait_log "Window observation mode: event hooks alone" 10
check "three tabs (129.5 px)" wait_width 130
wait_log "First frame presented" 10

# 50 windows a second for at most 60 s (the harness ends it sooner).
"${TARVO_WINE_RUN:-wine}" "$TARVO_PROBE" churn 50 60 >"$work/churn.out" 2>/dev/null &
pids+=($!)
check "the other program churns" wait_for "$work/churn.out" '^churning' 20
# Its windows are gone before the bar reads them: each report is a close of id 0.
check "its destroy reports reach the bar" wait_log "Removed from bus: ID 0 " 10
sleep 2
check "... many of them" test "$(grep -c "Removed from bus: ID 0 " < <(new_log))" -ge 50
check "the bar keeps its three tabs" no_log "Removed from bus: ID [1-9][0-9]* "
check "... and its width" test "$(width)" = 130

before=$(activations lime)
probe keys alt+shift+1 >/dev/null
check "Next still switches (Kiwi -> Lime)" wait_activation lime "$before"
check "... and the bar follows" wait_log "Focus changed: .* -> $pid_lime" 5

send mint close '^ok close'
check "a client's own close removes its tab at once" wait_log "Removed from bus: ID $pid_mint - Total remaining: 2" 3
check "the bar shrinks to two tabs" wait_width 95
check "the other clients keep theirs" no_log "Total remaining: [01]$"
check "the storm went on throughout" test "$(grep -c "Removed from bus: ID 0 " < <(new_log))" -ge 100

stop_bar
check "the program ends with status 0" test $? = 0
checks_done e2e
