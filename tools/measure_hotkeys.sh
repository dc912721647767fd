#!/usr/bin/env bash
# Measures the hotkeys of the running program under Wine on a private Xvfb with
# three test game clients:
#  - idle CPU of the program with its bindings registered, over a period, next
#    to the idle CPU of one test client (a bare Win32 window) in the same period;
#  - WM_HOTKEY taken by the hotkey thread -> focus_process_window called, and
#    -> focus_process_window returned (SetForegroundWindow lies between), from
#    the program's own "Hotkey press to focus" TRACE lines, over many presses
#    sent with SendInput from win_probe.
#   tools/measure_hotkeys.sh [idle-seconds] [presses]   (defaults 60, 220)
. "$(dirname "$0")/measure_lib.sh"
idle=${1:-60}
presses=${2:-220}

write_config accounts=3 x=100 y=100

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || exit 1
client=$(wine_pid Tarvo.exe)

log=$log_file
start_line=$(($(log_lines) + 1))
start_bar TARVO_ROZU_LOG="info,tarvo_rozu::hotkey=trace"
wait_log "Hotkeys registered" 20
sleep 3  # settles before the idle period
program=$(wine_pid tarvo_rozu.exe)

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
echo "program: pid $program ($(cat /proc/$program/comm), $(ls /proc/$program/task | wc -l) threads), test client: pid $client ($(cat /proc/$client/comm))"
p0=$(ticks "$program"); c0=$(ticks "$client"); s0=$(date +%s.%N)
sleep "$idle"
p1=$(ticks "$program"); c1=$(ticks "$client"); s1=$(date +%s.%N)
secs=$(echo "$s1 - $s0" | bc)
echo "idle over ${secs} s: program $((p1 - p0)) ticks ($(echo "scale=3; 100 * ($p1 - $p0) / $hz / $secs" | bc) % of one core), test client $((c1 - c0)) ticks (1 tick = $((1000 / hz)) ms)"

for _ in $(seq 1 "$presses"); do
  run "$B/win_probe.exe" keys alt+shift+1 >/dev/null 2>&1
  sleep "${PRESS_GAP:-0.2}"  # presses further apart than the 150 ms debounce
done
sleep 1
tail -n +"$start_line" "$log" | grep 'Hotkey press to focus' >"$work/lat"
echo "presses sent: $presses, acted upon: $(tail -n +"$start_line" "$log" | grep -c 'Processing hotkey action'), measured: $(wc -l <"$work/lat"), switches logged: $(tail -n +"$start_line" "$log" | grep -c 'Switching window focus')"
pct() {  # pct FIELD PERCENT
  grep -o "$1=[0-9]*" "$work/lat" | sed 's/.*=//' | sort -n | awk -v p="$2" '{a[NR]=$1} END {i=int((NR*p+99)/100); if (i<1) i=1; printf "%.3f", a[i]/1000}'
}
echo "WM_HOTKEY -> focus_process_window called:   p50 $(pct to_focus_us 50) ms, p99 $(pct to_focus_us 99) ms, max $(pct to_focus_us 100) ms"
echo "WM_HOTKEY -> focus_process_window returned: p50 $(pct through_focus_us 50) ms, p99 $(pct through_focus_us 99) ms, max $(pct through_focus_us 100) ms"

run "$B/win_probe.exe" keys alt+shift+c >/dev/null 2>&1
wait "$bar"
echo "exit status after ALT+SHIFT+C: $?"
