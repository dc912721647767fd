#!/usr/bin/env bash
# The whole program under Wine with three game clients, driven by its
# system-wide hotkeys the way a player uses them: ALT+SHIFT+1 and ALT+SHIFT+2
# walk the foreground through the clients in the configured tab order (with a
# screenshot of the bar after each press, build/windows/e2e_hotkeys_<n>.png),
# and ALT+SHIFT+C ends the program with status 0 with the press in its log.
# Keys come from another process (win_probe keys, SendInput). Needs DISPLAY
# and the paths that ctest passes in the environment.
. "$(dirname "$0")/lib.sh"

# Tab order Cc, Aa, Bb; the clients start as Aa, Bb, Cc.
cat >"$config" <<'JSON'
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": ["Cc", "Aa", "Bb"],
  "accounts": 3,
  "x": 100,
  "y": 100
}
JSON

log_start=$(($(wc -l <"$log_file") + 1))
new_log() { tail -n +"$log_start" "$log_file"; }

activations() { grep -c '^activated' "$work/$1.out" 2>/dev/null; }
wait_activation() {  # wait_activation NAME COUNT_BEFORE
  local n=0
  while [ "$(activations "$1")" -le "$2" ]; do
    sleep 0.05; n=$((n + 1)); [ $n -ge 200 ] && return 1
  done
  return 0
}

for name in aa bb cc; do
  upper="${name^}"
  start_client "$name" "$upper - Warden - 3.1.2.5 - Release"
  wait_for "$work/$name.out" '^ready' 20 || { echo "FAIL - client $name did not start"; exit 1; }
done

TARVO_ROZU_LOG=debug run "$TARVO_EXE" >/dev/null 2>&1 &
bar=$!
run "$TARVO_PROBE" wait TarvoRozuWindow 20000 >/dev/null 2>&1
check "the bindings are registered" wait_for "$log_file" "Hotkeys registered" 20
check "three bindings registered" test "$(new_log | grep -c 'Registered hotkey')" = 3
wait_for "$log_file" "First frame presented" 10

shot=0
screenshot() {
  shot=$((shot + 1))
  sleep 0.7  # the focus report travels over the bus to the bar
  read -r x y w h <<<"$(run "$TARVO_PROBE" rect TarvoRozuWindow 2>/dev/null | tr -d '\r')"
  import -window root "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$TARVO_BUILD_DIR/e2e_hotkeys_$shot.png" 2>/dev/null
}

# The player clicks into Aa's client, then walks with the hotkeys.
echo foreground >&"$fd_aa"
wait_for "$work/aa.out" '^ok foreground' 10
sleep 0.5
screenshot
press() {  # press COMBO EXPECTED_CLIENT WHAT
  local before
  before=$(activations "$2")
  run "$TARVO_PROBE" keys "$1" >/dev/null 2>&1
  check "$3" wait_activation "$2" "$before"
  screenshot
}
press alt+shift+1 bb "Next from Aa focuses Bb"
press alt+shift+1 cc "Next from Bb wraps to Cc, the first tab"
press alt+shift+1 aa "Next from Cc focuses Aa"
press alt+shift+2 cc "Back from Aa focuses Cc"
press alt+shift+2 bb "Back from Cc wraps to Bb, the last tab"
check "each press logged Switching window focus" test "$(new_log | grep -c 'Switching window focus')" = 5

# Exit: status 0, and the press is in the file although the process ends at once.
run "$TARVO_PROBE" keys alt+shift+c >/dev/null 2>&1
wait "$bar"
status=$?
check "ALT+SHIFT+C ends the program with status 0 (got $status)" test "$status" = 0
check "the Exit press is in the log" bash -c "tail -n +$log_start '$log_file' | grep -q 'Processing hotkey action action=Exit'"
check "no shutdown sequence ran" bash -c "! tail -n +$log_start '$log_file' | grep -q 'Stopping observer bridge'"

echo
echo "e2e: $failures failed"
[ "$failures" -eq 0 ]
