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
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
mode=${TARVO_ROZU_HOOKS_ONLY:+_hooks}
write_config hotkeys=none x=800 y=600

width() { bar_rect | cut -d' ' -f3; }
wait_width() {  # wait_width PIXELS
  local wanted=$1
  wait_until 10 '[ "$(width)" = "$wanted" ]'
}
live_shot() { shot "e2e_live${mode}_$1" 800 600 260 40; }

# Another program, not a game client, that reports destructions without end.
cp "$TARVO_FAKE_CLIENT" "$work/Noise.exe"
start_client noise "Noise" "$work/Noise.exe" || exit 1
send noise noise '^ok noise'

start_client kiwi "Tarvo" || exit 1
start_bar
check "one tab at start (59.5 px)" wait_width 60
check "the bridge started" wait_log "Observer bridge started (native events)" 10
if [ -n "$mode" ]; then
  check "the hooks observe alone" wait_log "Window observation mode: event hooks alone" 1
fi
check "the other program's reports reach the bar" wait_log "Removed from bus: ID $pid_noise " 10
send noise quiet '^ok quiet'
wait_log "First frame presented" 10
live_shot 1_start

send kiwi "title Kiwi - Warden - 3.1.2.5 - Release"
check "the first login of a client found at start comes through the hooks" \
  wait_log "Emitting WindowTitleChanged event pid=$pid_kiwi " 5
check "... and renames its tab" wait_log "Updated instance $pid_kiwi with new title" 5

start_client lime "Tarvo" || exit 1
check "a client started later gets a tab" wait_log "Stored window in bus: ID $pid_lime " 10
check "the bar grows to two tabs (94.5 px)" wait_width 95
wait_drawn "Added new window: '<redacted>' (ID: $pid_lime)"
live_shot 2_second

send lime "title Lime - Fletcher - 3.1.2.5 - Release"
check "the login retitle renames the tab" wait_log "Updated instance $pid_lime with new title" 10
wait_drawn "Updated instance $pid_lime with new title"
live_shot 3_retitle

send kiwi "open Opciones" '^ok open'
send kiwi "@1 close" '^ok close'
send kiwi foreground
check "bringing a client to the front moves the active tab" wait_log "Focus changed: .* -> $pid_kiwi" 10
check "the closed dialog is known as one of the client's windows" \
  wait_log "Game process keeps a window; destroy report of another window ignored pid=$pid_kiwi" 5
check "a dialog closed by a client leaves its tab" no_log "Removed from bus: ID $pid_kiwi "
check "the bar keeps two tabs" wait_width 95
wait_drawn "Focus changed to window ID: $pid_kiwi"
live_shot 4_active

send kiwi close
check "closing a client removes its tab" wait_log "Removed from bus: ID $pid_kiwi " 10
check "the bar shrinks to one tab" wait_width 60
wait_drawn "Removed window: '<redacted>' (ID: $pid_kiwi)"
live_shot 5_closed

run taskkill /F /PID "$pid_lime" >/dev/null 2>&1  # TerminateProcess: no destroy event
check "killing a client removes its tab" wait_log "Removed from bus: ID $pid_lime " 10
check "the bar shrinks to no tab" wait_width 25
wait_drawn "Removed window: '<redacted>' (ID: $pid_lime)"
live_shot 6_killed

stop_bar
check "the program ends with status 0" test $? = 0
check "the bridge was stopped" wait_log "Observer Event Bridge stopped" 5

checks_done e2e
