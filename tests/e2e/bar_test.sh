#!/usr/bin/env bash
# The whole program under Wine with two game clients running before it starts:
# the bar's position and size, the tab order from the configuration, a click on
# a tab focusing its client, a second instance refused, and a clean close that
# frees the single-instance lock. Needs DISPLAY (a private Xvfb from
# scripts/test) and the paths that ctest passes in the environment.
. "$(dirname "$0")/lib.sh"

# The tab order puts Lime before Kiwi although Kiwi's client starts first.
cat >"$config" <<'JSON'
{
  "hot_keys": [],
  "rozu_order": ["Lime", "Kiwi"],
  "accounts": 8,
  "x": null,
  "y": null
}
JSON

log_start=$(($(wc -l <"$log_file") + 1))
new_log() { tail -n +"$log_start" "$log_file"; }

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release"
wait_for "$work/kiwi.out" '^ready' 20 || { echo "FAIL - client did not start"; exit 1; }
start_client lime "Lime - Fletcher - 3.1.2.5 - Release"
wait_for "$work/lime.out" '^ready' 20 || { echo "FAIL - client did not start"; exit 1; }
kiwi_pid=$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/kiwi.out")
lime_pid=$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/lime.out")

# --- first instance
TARVO_ROZU_LOG=debug NO_COLOR=1 run "$TARVO_EXE" >/dev/null 2>&1 &
bar=$!
run "$TARVO_PROBE" wait TarvoRozuWindow 20000 >/dev/null 2>&1
rect=""
for _ in $(seq 1 100); do
  rect=$(run "$TARVO_PROBE" rect TarvoRozuWindow 2>/dev/null | tr -d '\r')
  [ "$(cut -d' ' -f3 <<<"$rect")" = 95 ] && break
  sleep 0.1
done
# 1920 x 1080 work area, 8 accounts: x = (1920 - 280) / 2, y = 1080 - 35 - 216.
check "bar at the computed position, 94.5 x 37 (95 x 37 pixels): got '$rect'" test "$rect" = "820 829 95 37"
wait_for "$log_file" "First frame presented" 10
sleep 1
check "seeded both clients" bash -c "grep -q 'Stored window in bus: ID $kiwi_pid ' '$log_file' && grep -q 'Stored window in bus: ID $lime_pid ' '$log_file'"

import -window root "$work/shot.png" 2>/dev/null
convert "$work/shot.png" -crop 95x37+820+829 +repage "$TARVO_BUILD_DIR/e2e_bar.png" 2>/dev/null
pixel() { convert "$TARVO_BUILD_DIR/e2e_bar.png" -format "%[pixel:p{$1,$2}]" info: 2>/dev/null; }
check "bar background is (50,50,50)" test "$(pixel 93 2)" = "srgb(50,50,50)"
check "first tab shows a picture, not the bar colour" test "$(pixel 17 18)" != "srgb(50,50,50)"

activations() { grep -c '^activated' "$1" 2>/dev/null; }
wait_activation() {  # wait_activation FILE COUNT_BEFORE
  local n=0
  while [ "$(activations "$1")" -le "$2" ]; do
    sleep 0.05; n=$((n + 1)); [ $n -ge 200 ] && return 1
  done
  return 0
}
# Lime is first, so the second tab is Kiwi's. Bring Lime to the front first,
# so that only the click can activate Kiwi.
echo foreground >&"$fd_lime"
wait_for "$work/lime.out" '^ok foreground' 10
sleep 0.5
kiwi_before=$(activations "$work/kiwi.out")
xdotool mousemove 872 847 click 1
check "clicking the second tab focuses Kiwi's client" wait_activation "$work/kiwi.out" "$kiwi_before"
check "the click was logged for Kiwi's process" bash -c "tail -n +$log_start '$log_file' | grep -q 'Tab clicked: $kiwi_pid'"
check "the focus change came back over the bus" bash -c "tail -n +$log_start '$log_file' | grep -q 'Focus changed to window ID: $kiwi_pid'"

# --- a second instance is refused and leaves the first one alone
NO_COLOR=1 run "$TARVO_EXE" >/dev/null 2>&1
second=$?
check "second instance ends with status 1" test "$second" = 1
check "second instance logs the lock failure" bash -c "tail -n +$log_start '$log_file' | grep -q 'Failed to acquire single instance lock error=\"Application already running\"'"
check "second instance logs Application failed" bash -c "tail -n +$log_start '$log_file' | grep -q 'Application failed error=\"Application already running\"'"
check "first instance still runs" kill -0 "$bar"

# --- closing the bar ends the program with status 0
run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
wait "$bar"
check "closing the bar ends with status 0" test $? = 0

# --- the lock is free again
log_start=$(($(wc -l <"$log_file") + 1))
run "$TARVO_EXE" >/dev/null 2>&1 &
again=$!
run "$TARVO_PROBE" wait TarvoRozuWindow 20000 >/dev/null 2>&1
check "a new instance starts after the first closed" kill -0 "$again"
run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
wait "$again"
check "the new instance ends with status 0" test $? = 0
check "the new instance took the lock" bash -c "! tail -n +$log_start '$log_file' | grep -q 'Failed to acquire single instance lock'"

echo
echo "e2e: $failures failed"
[ "$failures" -eq 0 ]
