#!/usr/bin/env bash
# What another program's windows cost the bar: under Wine on a private Xvfb,
# the bar with the hooks alone (TARVO_ROZU_HOOKS_ONLY=1, as on Windows) and
# three test game clients, first idle, then while another program creates
# and destroys hidden top-level windows at a steady rate, each destruction
# reported as Windows reports it (win_probe churn). Every destroy report goes
# to the window bus, so this is the price of each one. For each period: the
# bar's CPU time (utime+stime of its Wine process), the wineserver's, the log
# file's growth, each scaled to an hour, and the storm's CPU as a ratio of the
# idle period's (the machine is shared: the ratio is what to compare); then
# the log lines that grew most during the storm. At the players' log level
# (the program's default filter), then at DEBUG.
#   tools/measure_destroy_storm.sh [per-second] [seconds]   (defaults 20, 60)
# TARVO_MEASURE_BUILD=build/windows measures the test build instead of the
# windows-bench one.
. "$(dirname "$0")/measure_lib.sh"
rate=${1:-20}
secs=${2:-60}
write_config hotkeys=default

for name in kiwi lime mint; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done
send kiwi foreground '^ok foreground'

hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
server=$(wine_pid wineserver || wine_pid wineserver64)
log_bytes() { stat -c %s "$log_file"; }

# period LABEL: one measured period of $secs seconds; sets period_ticks.
period() {
  local label=$1 program p0 p1 w0 w1 b0 b1 l0 s0 s1 elapsed
  program=$(wine_pid tarvo_rozu.exe)
  p0=$(ticks "$program"); w0=$(ticks "$server"); b0=$(log_bytes); l0=$(($(log_lines) + 1)); s0=$(date +%s.%N)
  sleep "$secs"
  p1=$(ticks "$program"); w1=$(ticks "$server"); b1=$(log_bytes); s1=$(date +%s.%N)
  elapsed=$(echo "$s1 - $s0" | bc)
  period_ticks=$((p1 - p0))
  printf '%-24s %5.1f s: bar %4d ticks (%5.2f %% of a core, %6.1f s CPU/h)  wineserver %4d ticks  log +%8d B (%7.2f MB/h, %6d lines)\n' \
    "$label" "$elapsed" "$period_ticks" "$(echo "scale=4; 100 * $period_ticks / $hz / $elapsed" | bc)" \
    "$(echo "scale=2; $period_ticks / $hz * 3600 / $elapsed" | bc)" $((w1 - w0)) $((b1 - b0)) \
    "$(echo "scale=4; ($b1 - $b0) * 3600 / $elapsed / 1000000" | bc)" "$(new_log "$l0" | wc -l)"
  period_log=$l0
}
# top_lines FROM_LINE: the lines logged since then, counted by level, target
# and message (numbers blanked), most frequent first.
top_lines() {
  new_log "$1" | sed -E 's/^[^ ]+ +//; s/ src\/[^ ]+:[0-9]+:/:/; s/[0-9]+/N/g' | cut -c1-150 | sort | uniq -c | sort -rn |
    head -n 6 | sed 's/^/    /'
}
# storm LEVEL-FILTER LABEL: the bar at that log level, idle then in the storm.
storm() {
  local filter=$1 label=$2 idle_ticks churn
  start_bar TARVO_ROZU_HOOKS_ONLY=1 TARVO_ROZU_LOG="$filter"
  wait_until 20 logged "Windows hooks installed successfully" || { echo "$label: the bar did not start"; return 1; }
  sleep 3
  period "$label, idle"
  idle_ticks=$period_ticks
  "${TARVO_WINE_RUN:-wine}" "$TARVO_PROBE" churn "$rate" $((secs + 10)) >"$work/churn.out" 2>/dev/null &
  churn=$!
  pids+=("$churn")
  wait_for "$work/churn.out" '^churning' 20 || { echo "$label: the other program did not start"; return 1; }
  sleep 2
  period "$label, $rate destroys/s"
  echo "    storm/idle CPU ratio: $(echo "scale=2; $period_ticks / ($idle_ticks + (${idle_ticks} == 0))" | bc)$([ "$idle_ticks" = 0 ] && echo ' (idle had 0 ticks; ratio against 1)')"
  echo "    most frequent lines in the storm:"
  top_lines "$period_log"
  wait "$churn"
  echo "    the other program: $(tr -d '\r' <"$work/churn.out" | tail -n1)"
  check "$label: the bar kept its three tabs" no_log "Removed from bus: ID .* - Total remaining: [0-2]$"
  stop_bar
}

echo "# bar with the hooks alone, 3 clients, another program destroying $rate windows/s; periods of $secs s; CLK_TCK $hz"
storm "info,tarvo_rozu=info" "default log level"
[ "${TARVO_MEASURE_DEBUG:-1}" = 1 ] && storm "debug" "debug log level"
checks_done measure_destroy_storm
