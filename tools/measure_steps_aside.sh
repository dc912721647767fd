#!/usr/bin/env bash
# Measures the bar that steps aside under Wine on a private Xvfb, with eight
# test game clients and another program:
#  - from the hotkey thread's report of the window in front to the bar's
#    ShowWindow call, over many changes between a client and the other
#    program (the program's "Bar told of the window in front" TRACE line and
#    its "Bar shown"/"Bar hidden" DEBUG line, logged just before ShowWindow);
#  - idle CPU, private memory and threads with every option on (with Wine's
#    poll of the window in front, then with the hooks alone as on Windows),
#    then with every option off, each beside one test client's idle CPU in
#    the same period.
#   tools/measure_steps_aside.sh [changes] [idle-seconds]   (defaults 200, 30)
# TARVO_MEASURE_BUILD=build/windows measures the test build instead of the
# windows-bench one.
. "$(dirname "$0")/measure_lib.sh"
changes=${1:-200}
idle=${2:-30}

options_on='"hotkeys_only_in_game": true, "restore_minimized": true, "hide_when_not_in_game": true,
  "toggle_bar_hotkey": "CTRL+F12", "minimize_inactive": true, "never_minimize": ["C1"],
  "character_hotkeys": {"C2": "ALT+F2"}, "cycle_groups": [{"name": "G", "members": ["C1", "C2"], "next": "CTRL+1", "back": "CTRL+2"}]'
config_with() {
  write_config - <<EOF2
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": [], "accounts": 8, "x": 100, "y": 100, "character_colors": {}${1:+,
  $1}
}
EOF2
}

for i in 1 2 3 4 5 6 7 8; do start_client "c$i" "C$i - Warden - 3.1.2.5 - Release" || exit 1; done
mkdir -p "$work/other"
cp "$TARVO_FAKE_CLIENT" "$work/other/Notes.exe"
start_client notes "Notes" "$work/other/Notes.exe" || exit 1
client=$(wine_pid Tarvo.exe)

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
idle_period() {  # idle_period LABEL
  local program p0 p1 c0 c1 s0 s1 secs
  program=$(wine_pid tarvo_rozu.exe)
  sleep 3
  p0=$(ticks "$program"); c0=$(ticks "$client"); s0=$(date +%s.%N)
  sleep "$idle"
  p1=$(ticks "$program"); c1=$(ticks "$client"); s1=$(date +%s.%N)
  secs=$(echo "$s1 - $s0" | bc)
  printf '%-12s idle %5.1f s: program %3d ticks (%s %% of a core), test client %3d ticks\n' "$1" "$secs" \
    $((p1 - p0)) "$(echo "scale=3; 100 * ($p1 - $p0) / $hz / $secs" | bc)" $((c1 - c0))
  status_line "$1: the program" "$program"
}

# --- every option on: the changes, then the idle period
config_with "$options_on"
send c1 foreground '^ok foreground'
from=$(($(log_lines) + 1))
start_bar TARVO_ROZU_LOG="info,tarvo_rozu::hotkey=trace,tarvo_rozu::ui=debug"
wait_log "First frame presented" 20
for _ in $(seq 1 "$((changes / 2))"); do
  send notes foreground '^ok foreground'
  sleep 0.05
  send c1 foreground '^ok foreground'
  sleep 0.05
done
sleep 1
# Each report paired with the bar's next ShowWindow line (a report the bar
# needs no call for, such as a second one in a row, has none).
new_log "$from" | awk '
  function us(t) { split(substr(t, 12, 15), a, ":"); return (a[1] * 3600 + a[2] * 60 + a[3]) * 1e6 }
  /Bar told of the window in front/ { told = us($1); next }
  /Bar (shown|hidden) / && told { print us($1) - told; told = 0 }' | sort -n >"$work/latency.txt"
n=$(wc -l <"$work/latency.txt")
pick() { sed -n "$(( ($1 * n + 99) / 100 ))p" "$work/latency.txt"; }
if [ "$n" -gt 0 ]; then
  echo "report -> ShowWindow over $n changes: p50 $(pick 50) us, p90 $(pick 90) us, p99 $(pick 99) us, max $(tail -n1 "$work/latency.txt") us"
else
  echo "no report -> ShowWindow pairs found"
fi
send c1 foreground '^ok foreground'
idle_period "options on"
stop_bar

# --- every option on, with the hooks alone as on Windows (no poll of the window in front)
start_bar TARVO_ROZU_HOOKS_ONLY=1
wait_log "First frame presented" 20
idle_period "hooks alone"
stop_bar

# --- every option off
config_with ""
start_bar
wait_log "First frame presented" 20
idle_period "options off"
stop_bar
