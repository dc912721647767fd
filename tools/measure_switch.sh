#!/usr/bin/env bash
# Measures switching between game windows under Wine, from the injected input
# to the chosen client's WM_ACTIVATE (performance counters in both processes,
# one clock), with three test clients, beside a reference measured in the same
# run: switch_reference.exe, which does nothing but RegisterHotKey and one
# SetForegroundWindow on a window it knows. The three kinds of switch take
# turns.
#  - hotkey: ALT+SHIFT+9 through the reference, ALT+SHIFT+1 through the program;
#  - tab click: a click on the bar's tabs, and whether the client that had the
#    focus kept it until the button was released (the bar never took it).
#   tools/measure_switch.sh [presses]   (default 60)
. "$(dirname "$0")/measure_lib.sh"
presses=${1:-60}

write_config accounts=3 x=100 y=100 order=Kiwi,Lime,Pear
start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || exit 1

# The times of every client's activations and deactivations.
activation_times() { cat "$work"/{kiwi,lime,pear}.out | tr -d '\r' | sed -n 's/^activated .* t=\([0-9]*\)$/\1/p'; }
deactivation_times() { cat "$work"/{kiwi,lime,pear}.out | tr -d '\r' | sed -n 's/^deactivated .* t=\([0-9]*\)$/\1/p'; }
# switch_once OUT VERB ARGS...: injects the input, waits for a new activation
# and appends "latency_us deactivation_after_release" to OUT.
switch_once() {
  local out=$1; shift
  local before sent n=0 act deact
  before=$(activation_times | wc -l)
  sent=$(run "$B/win_probe.exe" "$@" 2>/dev/null | tr -d '\r' | sed -n 's/^sent t=//p')
  [ -n "$sent" ] || return 0
  while [ "$(activation_times | wc -l)" -le "$before" ]; do
    sleep 0.02; n=$((n + 1)); [ $n -ge 100 ] && return 0
  done
  act=$(activation_times | awk -v s="$sent" '$1 >= s' | sort -n | head -n1)
  deact=$(deactivation_times | awk -v s="$sent" -v w=200000 '$1 >= s - w' | sort -n | head -n1)
  [ -n "$act" ] || return 0
  echo "$((act - sent)) $([ -n "$deact" ] && [ "$deact" -ge "$sent" ] && echo 1 || echo 0)" >>"$out"
}
# The tab (0 to 2, in the configured order) of the client in front: the one
# activated last.
front_tab() {
  local name t best=0 tab=0 i=0
  for name in kiwi lime pear; do
    t=$(tr -d '\r' <"$work/$name.out" | sed -n 's/^activated .* t=\([0-9]*\)$/\1/p' | tail -n1)
    if [ -n "$t" ] && [ "$t" -gt "$best" ]; then best=$t; tab=$i; fi
    i=$((i + 1))
  done
  echo "$tab"
}
pct() {  # pct FILE PERCENT: the latency percentile in ms
  awk '{print $1}' "$1" | sort -n | awk -v p="$2" '{a[NR]=$1} END {i=int((NR*p+99)/100); if (i<1) i=1; printf "%.2f", a[i]/1000}'
}
summary() {  # summary LABEL FILE
  printf '%-22s n=%3d  p50 %6s ms  p90 %6s ms  max %6s ms\n' "$1" "$(wc -l <"$2")" "$(pct "$2" 50)" "$(pct "$2" 90)" \
    "$(pct "$2" 100)"
}
ratio() { echo "scale=2; $1 / $2" | bc; }

# The reference (on ALT+SHIFT+9, ended by ALT+SHIFT+8) and the program run
# side by side, and the three kinds of switch take turns, so a change in the
# machine's load falls on all of them alike.
"$TARVO_WINE_RUN" "$B/switch_reference.exe" 9 8 >"$work/ref.out" 2>/dev/null &
ref=$!
pids+=("$ref")
wait_for "$work/ref.out" '^ready' 30 || { echo "the reference did not start"; exit 1; }
# The program, with its own default logging (an empty filter).
start_bar TARVO_ROZU_LOG="${TARVO_SWITCH_LOG:-}" ${TARVO_SWITCH_ENV:-}  # TARVO_SWITCH_LOG=trace shows the program's own split
wait_log "Hotkeys registered" 20
sleep 2  # settles before the first press
# The tabs: 35 px squares from the bar's left edge at (100, 100).
for _ in $(seq 1 "$presses"); do
  switch_once "$work/ref" keys alt+shift+9; sleep 0.2
  switch_once "$work/bar" keys alt+shift+1; sleep 0.2
  switch_once "$work/click" click $((100 + 17 + 35 * (($(front_tab) + 1) % 3))) 117; sleep 0.2
done
run "$B/win_probe.exe" keys alt+shift+8 >/dev/null 2>&1
run "$B/win_probe.exe" keys alt+shift+c >/dev/null 2>&1
wait_until 10 '! kill -0 "$ref" 2>/dev/null'
wait "$bar"

echo "input -> the chosen client's WM_ACTIVATE, $presses of each:"
summary "reference, hotkey" "$work/ref"
summary "program, hotkey" "$work/bar"
summary "program, tab click" "$work/click"
echo "hotkey, program / reference: p50 $(ratio "$(pct "$work/bar" 50)" "$(pct "$work/ref" 50)") x," \
  "p90 $(ratio "$(pct "$work/bar" 90)" "$(pct "$work/ref" 90)") x"
echo "tab click / program's hotkey: p50 $(ratio "$(pct "$work/click" 50)" "$(pct "$work/bar" 50)") x," \
  "p90 $(ratio "$(pct "$work/click" 90)" "$(pct "$work/bar" 90)") x"
echo "tab clicks where the client in front kept the focus until the button was released:" \
  "$(awk '$2 == 1' "$work/click" | wc -l) of $(wc -l <"$work/click")"
