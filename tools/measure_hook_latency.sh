#!/usr/bin/env bash
# Measures, in the running program under Wine on a private Xvfb, the time from
# a hook report to the frame that shows its change: a test game client started
# after the bar is retitled many times (each retitle notifies
# EVENT_OBJECT_NAMECHANGE), and the program's own "Hook event drawn" TRACE
# lines (target tarvo_rozu::latency: the hook callback marks the window, the
# frame that first draws a change of it logs the time between) give p50/p99.
# Then a burst of retitles (BURST, default 5200) and how long the UI thread
# was held inside single PeekMessage calls (its "UI thread held" lines).
#   [BURST=n] [LOG_FILTER=info] tools/measure_hook_latency.sh [retitles] [gap-seconds]
#   (defaults 300, 0.1)
. "$(dirname "$0")/measure_lib.sh"
retitles=${1:-300}
gap=${2:-0.1}

write_config accounts=2 x=100 y=100

burst=${BURST:-5200}
# send_burst FD OUT: the client retitles its windows 0 and 1 in turn, $burst
# times in all; prints the seconds until its last reply.
send_burst() {
  local before t0
  before=$(grep -c '^ok title' "$2")
  t0=$(date +%s.%N)
  for i in $(seq 1 2 "$burst"); do
    printf '@0 title Kiwi - Warden - 3.1.2.5 - Release\n@1 title Pear - Warden - 3.1.2.5 - Release\n'
  done >&"$1"
  until [ $(($(grep -c '^ok title' "$2") - before)) -ge "$burst" ]; do sleep 0.02; done
  echo "$(date +%s.%N) - $t0" | bc
}
# Reference in the same run: the same burst with no hook listening.
start_client ref "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
send ref "open Pear - Warden - 3.1.2.5 - Release" '^ok open'
echo "reference: burst of $burst retitles with no hook listening took $(send_burst "$fd_ref" "$work/ref.out") s"
send ref quit
wait "$wine_ref"
log=$log_file
start_line=$(($(log_lines) + 1))
start_bar TARVO_ROZU_LOG="${LOG_FILTER:-info},tarvo_rozu::latency=trace"
pids+=("$bar")
wait_log "Observer bridge started" 20  # the hooks are in place

# The client starts after the bar: its first measured event is its creation.
start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
sleep 1
echo "load before: $(cat /proc/loadavg)"
for i in $(seq 1 "$retitles"); do
  if [ $((i % 2)) -eq 1 ]; then send kiwi "title Lime$i - Warden - 3.1.2.5 - Release"; else send kiwi "title Kiwi$i - Warden - 3.1.2.5 - Release"; fi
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

# A burst: the client retitles two of its windows in turn (each report a
# change of its title), burst times at once; the program logs every
# PeekMessage call that held its thread longer than 16 ms.
mark=$(($(wc -l <"$log") + 1))
send kiwi "open Pear - Warden - 3.1.2.5 - Release" '^ok open'
sleep 1
took=$(send_burst "$fd_kiwi" "$work/kiwi.out")
sleep 1
tail -n +"$mark" "$log" | grep -o 'held_us=[0-9]*' | sed 's/.*=//' | sort -n >"$work/held"
echo "burst of $burst retitles against the bar took $took s; PeekMessage calls holding the UI thread > 16 ms: $(wc -l <"$work/held"), longest $(tail -n 1 "$work/held" | awk '{printf "%.1f", $1/1000}') ms, total $(awk '{s+=$1} END {printf "%.1f", s/1000}' "$work/held") ms"

send kiwi quit
stop_bar
echo "exit status: $?"
