#!/usr/bin/env bash
# Measures, in the running program under Wine on a private Xvfb, the time from
# a hook report to the frame that shows its change: a test game client started
# after the bar is retitled many times (each retitle notifies
# EVENT_OBJECT_NAMECHANGE), and the program's own "Hook event drawn" TRACE
# lines (target tarvo_rozu::latency: the hook callback marks the window, the
# frame that first draws a change of it logs the time between) give p50/p99.
#   tools/measure_hook_latency.sh [retitles] [gap-seconds]   (defaults 300, 0.1; build the windows preset first)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/lib.sh
B="$root/build/windows"
export WINEPREFIX="$B/wineprefix" WINEDEBUG=-all NO_COLOR=1
retitles=${1:-300}
gap=${2:-0.1}
run() { "$root/cmake/wine-run.sh" "$@"; }

tarvo_start_display || exit 1
work=$(mktemp -d)
pids=()
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/tarvo_rozu"
config="$local_app/config.json"
mkdir -p "$local_app"
[ -f "$config" ] && cp "$config" "$work/config.saved"
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ -f "$work/config.saved" ]; then cp "$work/config.saved" "$config"; else rm -f "$config"; fi
  tarvo_stop_wine "$WINEPREFIX"
  tarvo_stop_display
  rm -rf "$work"
}
trap finish EXIT

cat >"$config" <<'JSON'
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": [],
  "accounts": 2,
  "x": 100,
  "y": 100
}
JSON

run "$B/win_probe.exe" wait NoSuchWindowClass 0 >/dev/null 2>&1  # creates the prefix once if needed
log="$local_app/logs/tarvo_rozu.log.$(date -u +%Y-%m-%d)"
mkdir -p "$(dirname "$log")"
touch "$log"
start_line=$(($(wc -l <"$log") + 1))
TARVO_ROZU_LOG="info,tarvo_rozu::latency=trace" run "$B/tarvo_rozu.exe" &
bar=$!
pids+=($bar)
run "$B/win_probe.exe" wait TarvoRozuWindow 20000 >/dev/null
until tail -n +"$start_line" "$log" | grep -q 'Window observation mode'; do sleep 0.1; done
sleep 1

# The client starts after the bar: its first measured event is its creation.
mkfifo "$work/in"
run "$B/Tarvo.exe" "Kiwi - Warden - 3.1.2.5 - Release" <"$work/in" >"$work/out" 2>/dev/null &
pids+=($!)
exec {fd}>"$work/in"
until grep -q '^ready' "$work/out" 2>/dev/null; do sleep 0.05; done
sleep 1
echo "load before: $(cat /proc/loadavg)"
for i in $(seq 1 "$retitles"); do
  if [ $((i % 2)) -eq 1 ]; then echo "title Lime$i - Warden - 3.1.2.5 - Release" >&$fd; else echo "title Kiwi$i - Warden - 3.1.2.5 - Release" >&$fd; fi
  sleep "$gap"  # further apart than a frame, so each retitle is drawn on its own
done
sleep 1
echo "load after:  $(cat /proc/loadavg)"
tail -n +"$start_line" "$log" | grep 'Hook event drawn' >"$work/lat"
echo "retitles sent: $retitles (gap ${gap} s), hook events drawn and measured: $(wc -l <"$work/lat") (the first is the client's creation)"
pct() {  # pct PERCENT
  grep -o 'latency_us=[0-9]*' "$work/lat" | sed 's/.*=//' | sort -n | awk -v p="$1" '{a[NR]=$1} END {i=int((NR*p+99)/100); if (i<1) i=1; printf "%.3f", a[i]/1000}'
}
echo "hook report -> frame drawn with the change: p50 $(pct 50) ms, p99 $(pct 99) ms, max $(pct 100) ms"

echo quit >&$fd
run "$B/win_probe.exe" close TarvoRozuWindow >/dev/null 2>&1
wait "$bar"
echo "exit status: $?"
