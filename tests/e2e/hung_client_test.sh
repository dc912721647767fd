#!/usr/bin/env bash
# A client that stops answering (a game loading) holds no later switch. Three
# clients (Kiwi, Lime, Mint) with restore_minimized on; Mint is minimised and
# then takes no messages for 8 s. The bar switches to Mint while it hangs
# (ALT+SHIFT+1 from Lime: the restore is asked of Mint, which carries it out
# later), then at once on: ALT+SHIFT+2 back to Lime, a click on Kiwi's tab,
# ALT+SHIFT+1 to Lime, ALT+SHIFT+2 to Kiwi. Each of these reaches its client
# within 2 s, and all of them before Mint answers a command sent to it as the
# hang began; once Mint answers again it is restored. Keys come from another
# process (win_probe keys, SendInput); next and back take turns, since under
# Wine a key pressed again right after its release can still read as held.
#
# With TARVO_ROZU_HOOKS_ONLY=1 (hung_client_hooks_only_test.sh) the program
# observes with the window-event hooks alone, as on Windows.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

write_config order=Kiwi,Lime,Mint accounts=3 x=100 y=100 options='"restore_minimized": true'

for name in kiwi lime mint; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done

start_bar
check "the bindings are registered" wait_log "Hotkeys registered" 20
check "no option was turned off" no_log "Config option ignored"
wait_log "First frame presented" 10

# press COMBO EXPECTED_CLIENT WHAT [SECONDS]: a key from another process, and
# the expected client's activation within the time (10 s by default).
press() {
  local before
  before=$(activations "$2")
  probe keys "$1" >/dev/null
  check "$3" wait_activation "$2" "$before" "${4:-10}"
}
# click_tab INDEX EXPECTED_CLIENT WHAT: a click on a tab (35 px squares from
# the bar's left edge), and the client's activation within 2 s.
click_tab() {
  local before
  before=$(activations "$2")
  click_at $((17 + 35 * $1)) 17
  check "$3" wait_activation "$2" "$before" 2
}

send mint minimize '^ok minimize'
check "Mint is minimised" send mint placement 'iconic=1'
before=$(activations kiwi)
send kiwi foreground '^ok foreground'
wait_activation kiwi "$before"
click_tab 1 lime "a click on Lime's tab focuses Lime"

# Mint stops answering; the placement it is asked for waits for the hang's end.
check "Mint hangs for 8 s" send mint "hang 8000" '^ok hang'
answered() { grep -q '^ok placement' < <(tail -n +"$hang_from" "$work/mint.out"); }
hang_from=$(($(wc -l <"$work/mint.out") + 1))
send mint placement

probe keys alt+shift+1 >/dev/null
check "Next from Lime switches to Mint, which is asked to restore" \
  wait_log "Restoring minimised window pid=$pid_mint " 2
press alt+shift+2 lime "at once, Back from Mint focuses Lime within 2 s" 2
click_tab 0 kiwi "a click on Kiwi's tab focuses Kiwi within 2 s"
press alt+shift+1 lime "Next from Kiwi focuses Lime within 2 s" 2
press alt+shift+2 kiwi "Back from Lime focuses Kiwi within 2 s" 2
check "... all while Mint was still not answering" eval '! answered'

# Where the test must wait for the hang: Mint carries out the restore once it answers.
check "Mint answers once the hang is over" wait_until 10 answered
check "Mint is restored" send mint placement 'iconic=0'

stop_bar
check "the bar ends with status 0" test $? = 0
checks_done hung_client
