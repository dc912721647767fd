#!/usr/bin/env bash
# The whole program under Wine following the desktop live. Another program
# reports window destructions all through the bar's start (a busy desktop);
# a client running before the bar logs in (its first name change); a second
# client started later gets a tab and its login renames it; a dialog of the
# first client opens and closes and the tab stays; a client brought to the
# front moves the active tab; closing one client and killing the other each
# remove their tab, and the bar's width follows. A screenshot of the bar is
# kept after each step (build/windows/e2e_live[_hooks]_*.png).
#
# With TARVO_ROZU_HOOKS_ONLY=1 (live_hooks_only_test.sh) the program observes
# with the window-event hooks alone, as on Windows, and the clients report
# their window events the way Windows does; otherwise polling runs beside the
# hooks, as the program does under Wine.
. "$(dirname "$0")/lib.sh"
mode=${TARVO_ROZU_HOOKS_ONLY:+_hooks}
cat >"$config" <<'JSON'
{ "hot_keys": [], "rozu_order": [], "accounts": 8, "x": 800, "y": 600 }
JSON

log_start=$(($(wc -l <"$log_file") + 1))
new_log() { tail -n +"$log_start" "$log_file"; }
# grep reads from a file descriptor, not a pipe: with pipefail an early match
# would fail the pipeline by ending the writer.
wait_log() {  # wait_log PATTERN SECONDS
  local n=0
  while ! grep -q "$1" < <(new_log); do
    sleep 0.05; n=$((n + 1)); [ $n -ge $(($2 * 20)) ] && return 1
  done
  return 0
}
no_log() { ! grep -q "$1" < <(new_log); }
# start_client NAME TITLE [EXE]: as the shared one, and it waits for the client
# to be ready and records its Windows pid (pid_NAME) and Wine pid (wine_NAME).
start_client() {
  local fifo="$work/$1.in"
  mkfifo "$fifo"
  run "${3:-$TARVO_FAKE_CLIENT}" "$2" <"$fifo" >"$work/$1.out" 2>/dev/null &
  pids+=($!)
  eval "wine_$1=$!"
  exec {fd}>"$fifo"
  eval "fd_$1=$fd"
  wait_for "$work/$1.out" "^ready" 20 || { echo "FAIL - client $1 did not start"; cat "$work/$1.out"; }
  eval "pid_$1=$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/$1.out")"
}
width() { run "$TARVO_PROBE" rect TarvoRozuWindow 2>/dev/null | tr -d '\r' | cut -d' ' -f3; }
wait_width() {  # wait_width PIXELS
  local n=0
  while [ "$(width)" != "$1" ]; do sleep 0.1; n=$((n + 1)); [ $n -ge 100 ] && return 1; done
  return 0
}
shot() { sleep 0.5; import -window root "$work/s.png" 2>/dev/null && convert "$work/s.png" -crop 260x40+800+600 +repage "$TARVO_BUILD_DIR/e2e_live${mode}_$1.png" 2>/dev/null; }

# Another program, not a game client, that reports destructions without end.
cp "$TARVO_FAKE_CLIENT" "$work/Noise.exe"
start_client noise "Noise" "$work/Noise.exe"
echo noise >&"$fd_noise"
wait_for "$work/noise.out" "^ok noise" 10

start_client kiwi "Tarvo"
TARVO_ROZU_LOG=debug run "$TARVO_EXE" >/dev/null 2>&1 &
bar=$!
run "$TARVO_PROBE" wait TarvoRozuWindow 20000 >/dev/null 2>&1
check "one tab at start (59.5 px)" wait_width 60
check "the bridge started" wait_log "Observer bridge started (native events)" 10
if [ -n "$mode" ]; then
  check "the hooks observe alone" wait_log "Window observation mode: event hooks alone" 1
fi
check "the other program's reports reach the bar" wait_log "Removed from bus: ID $pid_noise " 10
echo quiet >&"$fd_noise"
shot 1_start

echo "title Kiwi - Warden - 3.1.2.5 - Release" >&"$fd_kiwi"
check "the first login of a client found at start comes through the hooks" \
  wait_log "Emitting WindowTitleChanged event pid=$pid_kiwi " 5
check "... and renames its tab" wait_log "Updated instance $pid_kiwi with new title" 5

start_client lime "Tarvo"
check "a client started later gets a tab" wait_log "Stored window in bus: ID $pid_lime " 10
check "the bar grows to two tabs (94.5 px)" wait_width 95
shot 2_second

echo "title Lime - Fletcher - 3.1.2.5 - Release" >&"$fd_lime"
check "the login retitle renames the tab" wait_log "Updated instance $pid_lime with new title" 10
shot 3_retitle

echo "open Opciones" >&"$fd_kiwi"
wait_for "$work/kiwi.out" "^ok open" 10
echo "@1 close" >&"$fd_kiwi"
wait_for "$work/kiwi.out" "^ok close" 10
echo foreground >&"$fd_kiwi"
check "bringing a client to the front moves the active tab" wait_log "Focus changed: .* -> $pid_kiwi" 10
check "the closed dialog is known as one of the client's windows" \
  wait_log "Game process keeps a window; destroy report of another window ignored pid=$pid_kiwi" 5
check "a dialog closed by a client leaves its tab" no_log "Removed from bus: ID $pid_kiwi "
check "the bar keeps two tabs" wait_width 95
shot 4_active

echo close >&"$fd_kiwi"
check "closing a client removes its tab" wait_log "Removed from bus: ID $pid_kiwi " 10
check "the bar shrinks to one tab" wait_width 60
shot 5_closed

run taskkill /F /PID "$pid_lime" >/dev/null 2>&1  # TerminateProcess: no destroy event
check "killing a client removes its tab" wait_log "Removed from bus: ID $pid_lime " 10
check "the bar shrinks to no tab" wait_width 25
shot 6_killed

run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
wait "$bar"
check "the program ends with status 0" test $? = 0
check "the bridge was stopped" wait_log "Observer Event Bridge stopped" 5

echo
echo "e2e: $failures failed"
[ "$failures" -eq 0 ]
