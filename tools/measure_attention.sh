#!/usr/bin/env bash
# Measures under Wine on a private Xvfb, with eight test game clients and
# attention_marks on, the time from a client's call for attention to the frame
# that shows its tab's mark: from the test client's reading of the performance
# counter right before it posts the shell's notice ("ok flash ... t=") to the
# program's "Attention mark drawn ... t_us=" TRACE line (the same counter, read
# once that frame reached the screen). Each round flashes the client after the
# one in front, waits for its mark, then brings that client to the front, which
# clears the mark, so every round starts from one client in front and no mark.
#   tools/measure_attention.sh [flashes]   (default 100)
# TARVO_MEASURE_BUILD=build/windows measures the test build instead of the
# windows-bench one.
. "$(dirname "$0")/measure_lib.sh"
flashes=${1:-100}

write_config x=100 y=100 options='"attention_marks": true'
for i in 1 2 3 4 5 6 7 8; do start_client "c$i" "C$i - Warden - 3.1.2.5 - Release" || exit 1; done
send c1 foreground '^ok foreground'
start_bar TARVO_ROZU_LOG="info,tarvo_rozu::gui=debug,tarvo_rozu::ui=trace"
wait_log "First frame presented" 20 || { echo "the bar did not start" >&2; exit 1; }

: >"$work/latency.txt"
missed=0
for k in $(seq 1 "$flashes"); do
  name="c$((k % 8 + 1))"  # the client after the one in front
  pid="pid_$name"
  log_mark
  send "$name" flash '^ok flash'
  t=$(sed -n 's/^ok flash .* t=\([0-9]*\)$/\1/p' "$work/$name.out" | tail -n1)
  if wait_log "Attention mark drawn pid=${!pid} " 10; then
    drawn=$(grep -m1 "Attention mark drawn pid=${!pid} " < <(new_log) | sed 's/.* t_us=\([0-9]*\).*/\1/')
    echo $((drawn - t)) >>"$work/latency.txt"
  else
    missed=$((missed + 1))
  fi
  send "$name" foreground '^ok foreground'
  wait_log "Attention mark cleared pid=${!pid}" 10 || echo "# round $k: $name's mark was not cleared" >&2
done
stop_bar

sort -n "$work/latency.txt" -o "$work/latency.txt"
n=$(wc -l <"$work/latency.txt")
pick() { sed -n "$(((($1 * n + 99) / 100)))p" "$work/latency.txt"; }
ms() { echo "scale=2; $1 / 1000" | bc; }
if [ "$n" -gt 0 ]; then
  echo "flash -> mark on screen over $n flashes ($missed without a mark within 10 s):" \
    "p50 $(ms "$(pick 50)") ms, p90 $(ms "$(pick 90)") ms, p99 $(ms "$(pick 99)") ms, max $(ms "$(tail -n1 "$work/latency.txt")") ms"
else
  echo "no flash was followed by a drawn mark ($missed flashes)"
fi
