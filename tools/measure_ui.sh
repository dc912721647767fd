#!/usr/bin/env bash
# Measures the running bar under Wine on a private Xvfb with three test game
# clients: process start to first frame, private and resident memory and
# threads beside two reference programs measured in the same run (an empty
# OpenGL window and Dear ImGui's demo on its Win32 + OpenGL3 backends), idle
# CPU over a period, and a tab click to the client's activation.
#   tools/measure_ui.sh [idle-seconds]     (default 60)
. "$(dirname "$0")/measure_lib.sh"
idle=${1:-60}

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || exit 1

log=$log_file
start_line=$(($(log_lines) + 1))
start_bar TARVO_ROZU_LOG=debug
wait_log "First frame presented" 20
echo "first frame: $(tail -n +"$start_line" "$log" | grep -o 'First frame presented ms_since_process_start=[0-9]*' | head -n1 | sed 's/.*=//') ms after process start"

# The references, in the same run and on the same display.
"$TARVO_WINE_RUN" "$B/gl_empty.exe" & pids+=($!)
run "$B/win_probe.exe" wait TarvoRefEmptyGl 20000 >/dev/null
"$TARVO_WINE_RUN" "$B/gl_imgui.exe" & pids+=($!)
run "$B/win_probe.exe" wait TarvoRefImGuiGl 20000 >/dev/null
sleep 5
pid=$(wine_pid tarvo_rozu.exe)
status_line "bar, three tabs (software renderer)" "$pid"
status_line "reference: empty OpenGL window" "$(wine_pid gl_empty.exe)"
status_line "reference: Dear ImGui Win32+OpenGL3" "$(wine_pid gl_imgui.exe)"
status_line "baseline: a test client (GDI window)" "$(wine_pid Tarvo.exe | head -n1)"
echo "bar threads: $(cat /proc/"$pid"/task/*/comm | sort | uniq -c | awk '{printf "%s×%s ", $1, $2}')"
run "$B/win_probe.exe" close TarvoRefImGuiGl >/dev/null
run "$B/win_probe.exe" close TarvoRefEmptyGl >/dev/null

ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
hz=$(getconf CLK_TCK)
t0=$(ticks); s0=$(date +%s.%N)
sleep "$idle"
t1=$(ticks); s1=$(date +%s.%N)
echo "idle CPU over ${idle} s with three tabs: $((t1 - t0)) ticks of 1/${hz} s, $(echo "scale=3; 100 * ($t1 - $t0) / $hz / ($s1 - $s0)" | bc) % of one core"

# Click the second tab: process ids sort the tabs when no order is configured,
# so it is the client with the second smallest id (not always the second started).
second=$(echo "$pid_kiwi kiwi"$'\n'"$pid_lime lime"$'\n'"$pid_pear pear" | sort -n | sed -n 2p | cut -d' ' -f2)
read -r x y w h <<<"$(bar_rect)"
send kiwi foreground '^ok foreground'
before=$(activations "$second")
c0=$(date +%s%N)
xdotool mousemove $((x + 52)) $((y + 18)) click 1
deadline=$(($(date +%s) + 10))
while [ "$(activations "$second")" -le "$before" ] && [ "$(date +%s)" -lt "$deadline" ]; do sleep 0.002; done
c1=$(date +%s%N)
if [ "$(activations "$second")" -gt "$before" ]; then
  echo "tab click to client activation: $(((c1 - c0) / 1000000)) ms"
else
  echo "tab click to client activation: no activation within 10 s"
fi
stop_bar
echo "exit status: $?"
