#!/usr/bin/env bash
# The whole program under Wine with two game clients running before it starts:
# the bar's position and size, the tab order from the configuration, a click on
# a tab focusing its client, a second instance refused, and a clean close that
# frees the single-instance lock. Needs DISPLAY (a private Xvfb from
# scripts/test) and the paths that ctest passes in the environment.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

# The tab order puts Lime before Kiwi although Kiwi's client starts first.
write_config hotkeys=none order=Lime,Kiwi

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1

# --- first instance
start_bar
first=$bar
# 1920 x 1080 work area, 8 accounts: x = (1920 - 280) / 2, y = 1080 - 35 - 216.
check "bar at the computed position, 94.5 x 37 (95 x 37 pixels)" wait_until 10 rect_is "820 829 95 37"
check "seeded both clients" wait_until 10 \
  'logged "Stored window in bus: ID $pid_kiwi " && logged "Stored window in bus: ID $pid_lime "'

shown="$TARVO_BUILD_DIR/e2e_bar.png"
bar_drawn() {
  grab && crop "$shown" 820 829 95 37 &&
    [ "$(pixel 93 2 "$shown")" = "srgb(50,50,50)" ] && [ "$(pixel 17 18 "$shown")" != "srgb(50,50,50)" ]
}
wait_until 10 bar_drawn
check "bar background is (50,50,50)" test "$(pixel 93 2 "$shown")" = "srgb(50,50,50)"
check "first tab shows a picture, not the bar colour" test "$(pixel 17 18 "$shown")" != "srgb(50,50,50)"

# Lime is first, so the second tab is Kiwi's. Bring Lime to the front first,
# so that only the click can activate Kiwi.
send lime foreground '^ok foreground'
kiwi_before=$(activations kiwi)
xdotool mousemove 872 847 click 1
check "clicking the second tab focuses Kiwi's client" wait_activation kiwi "$kiwi_before"
check "the click was logged for Kiwi's process" wait_log "Tab clicked: $pid_kiwi" 10
check "the focus change came back over the bus" wait_log "Focus changed to window ID: $pid_kiwi" 10

# --- a second instance is refused and leaves the first one alone
run "$TARVO_EXE" >/dev/null 2>&1
second=$?
check "second instance ends with status 1" test "$second" = 1
check "second instance logs the lock failure" logged 'Failed to acquire single instance lock error="Application already running"'
check "second instance logs Application failed" logged 'Application failed error="Application already running"'
check "first instance still runs" kill -0 "$first"

# --- closing the bar ends the program with status 0
stop_bar
check "closing the bar ends with status 0" test $? = 0

# --- the lock is free again
log_mark
start_bar
check "a new instance starts after the first closed" kill -0 "$bar"
stop_bar
check "the new instance ends with status 0" test $? = 0
check "the new instance took the lock" no_log 'Failed to acquire single instance lock'

checks_done e2e
