# The Wine harness of the end-to-end tests (tests/e2e/*_test.sh) and of the
# measuring scripts (tools/measure_*.sh), sourced by both, never run. It keeps
# the program's data folder as it found it, drives test game clients through
# fifos, and waits on conditions with a deadline rather than for fixed times.
#
# The caller sets TARVO_EXE, TARVO_FAKE_CLIENT, TARVO_PROBE and TARVO_BUILD_DIR
# (ctest passes them to the tests; tools/measure_lib.sh sets them for its
# build), optionally TARVO_WINE_RUN and WINEPREFIX, then calls harness_begin.
#
#   harness_begin [--own-display] [--bare-tray]    the Wine prefix (one per
#       build folder, an empty desktop in it but for another program's icon in
#       the notification area, none with --bare-tray), the data folder with
#       config.json kept aside, a work folder ($work); the display is DISPLAY,
#       or with --own-display a private Xvfb started here. Everything is put
#       back on exit: processes
#       listed in `pids` ended by their PID, the bar closed, config.json
#       restored, the at_exit commands run, the private display stopped.
#
# With TARVO_E2E_TRACE=DIR each test writes DIR/NAME.trace: every command it
# ran with the time it started (bash's xtrace), to find where a test spends
# its time; and keeps its work folder (the clients' and probes' output) as
# DIR/NAME.work. NAME ends in _hooks_only for a run with hooks alone.
#
# Everything else is listed where it is defined: checks, configuration,
# clients, the bar, the log, waiting, screenshots.
set -uo pipefail

harness_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
. "$harness_root/scripts/lib.sh"

# ---------------------------------------------------------------- set-up

# run EXE ARGS...: a Windows program in this test's lane. Once harness_begin
# has exported the lane and made sure its prefix exists, Wine is started
# directly: through wine-run.sh each of a test's hundreds of probes paid
# for a shell that found all of that out again.
run() {
  if [ -n "${harness_wine_ready:-}" ]; then "${TARVO_WINE[@]}" "$@"; else "${TARVO_WINE_RUN:-wine}" "$@"; fi
}
# probe VERB ARGS...: win_probe's output and status. A status the probe never
# gives (it answers 0, 1 or 2) or anything on its error output means Wine
# did not run it; that is said on the test's error output.
probe() {
  local err=${work:-${TMPDIR:-/tmp}}/probe.$BASHPID.err status
  case $1 in  # the read-only questions go to the test's serving probe first
    rect) probe_ask 10 "$@"; status=$? ;;
    wait) probe_ask $((${3:-0} / 1000 + 10)) "$@"; status=$? ;;
    keys) probe_key_gap; status=3 ;;
    *) status=3 ;;
  esac
  [ "$status" = 3 ] || return "$status"
  run "$TARVO_PROBE" "$@" 2>"$err" | tr -d '\r'
  status=${PIPESTATUS[0]}
  [ "$1" = keys ] && probe_last_keys=${EPOCHREALTIME//[!0-9]/}
  if [ "$status" -gt 2 ] || [ -s "$err" ]; then
    echo "# win_probe $* ended with status $status at $(date -u +%T.%N)" >&2
    sed 's/^/#   /' "$err" >&2
  fi
  rm -f "$err"
  return "$status"
}

# probe_key_gap: a key combination goes out at least 0.3 s after the one
# before, as a player's presses do: the bar takes a second press of a key
# within 150 ms for a bounce of the first and ignores it.
probe_key_gap() {
  local left=$((${probe_last_keys:-0} + 300000 - ${EPOCHREALTIME//[!0-9]/}))
  [ "$left" -le 0 ] || sleep "0.$(printf '%06d' "$left")"
}

# A probe started once per test (win_probe serve) answers `rect` and `wait`
# without a Wine start each: a suite run asks some 300 of them. When it does
# not answer in time, or has ended, that question and every later one get a
# probe of their own.
probe_serve() {
  mkfifo "$work/probe.in" "$work/probe.out" || return 0
  run "$TARVO_PROBE" serve <"$work/probe.in" >"$work/probe.out" 2>/dev/null &  # its own PID, to end it
  pids+=($!)
  exec {probe_in}>"$work/probe.in" {probe_out}<"$work/probe.out"
}
# probe_ask SECONDS VERB ARGS...: the serving probe's answer: status 0 (and its
# line, if it is not "ok"), 1 for "none", 3 when it gave none.
probe_ask() {
  local limit=$1 answer
  shift
  [ -n "${probe_in:-}" ] && [ ! -e "$work/probe.gone" ] || return 3
  answer=$({ flock 9 && printf '%s\n' "$*" >&"$probe_in" && IFS= read -r -t "$limit" answer <&"$probe_out" &&
             printf '%s' "${answer%$'\r'}"; } 9>"$work/probe.lock" 2>/dev/null)
  case $answer in
    ok) return 0 ;;
    none) return 1 ;;
    '' | bad) : >"$work/probe.gone"; return 3 ;;
    *) printf '%s\n' "$answer" ;;
  esac
}

harness_begin() {
  if [ -n "${TARVO_E2E_TRACE:-}" ]; then
    harness_trace_name=$(basename "$0" .sh)${TARVO_ROZU_HOOKS_ONLY:+_hooks_only}
    mkdir -p "$TARVO_E2E_TRACE" || exit 1
    exec {xtrace_fd}>"$TARVO_E2E_TRACE/$harness_trace_name.trace"
    BASH_XTRACEFD=$xtrace_fd
    PS4='+ $EPOCHREALTIME ${FUNCNAME[1]:-top}>${FUNCNAME[0]:-top}:$LINENO '
    set -x
  fi
  : "${TARVO_EXE:?}" "${TARVO_FAKE_CLIENT:?}" "${TARVO_PROBE:?}" "${TARVO_BUILD_DIR:?}"
  tarvo_wine_lane "$TARVO_BUILD_DIR"
  export WINEPREFIX=${WINEPREFIX:-$TARVO_BUILD_DIR/wineprefix}
  export WINEDEBUG=-all NO_COLOR=1
  harness_own_display=0
  local bare_tray=0
  while [ $# -gt 0 ]; do
    case $1 in
      --own-display)
        tarvo_start_display || exit 1
        export TARVO_OWN_DISPLAY=$DISPLAY
        harness_own_display=1 ;;
      --bare-tray) bare_tray=1 ;;
    esac
    shift
  done
  : "${DISPLAY:?}"
  work=$(mktemp -d)
  failures=0
  pids=()
  harness_at_exit=()
  trap harness_cleanup EXIT

  # An empty desktop: no window or process left over from an earlier run in this prefix.
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  run "$TARVO_PROBE" wait NoSuchWindowClass 0 >/dev/null 2>&1  # creates the prefix once if needed
  tarvo_wine_env
  harness_wine_ready=1
  # The notification area holds another program's icon, as on any desktop.
  # Wine hides its tray window when the last icon goes, and on a display with
  # no window manager that waits seconds for an answer that never comes:
  # every exit of the bar took 2 to 4 s. (--bare-tray: the bar's icon alone,
  # for the test that clicks it.)
  if [ "$bare_tray" = 0 ]; then
    "${TARVO_WINE_RUN:-wine}" "$TARVO_PROBE" tray >"$work/tray.out" 2>/dev/null &  # its own PID, to end it
    pids+=($!)
    wait_for "$work/tray.out" '^tray' 20 || echo "# the probe's icon did not come"
  fi
  probe_serve
  local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/tarvo_rozu"
  config="$local_app/config.json"
  log_dir="$local_app/logs"
  mkdir -p "$log_dir"
  [ -f "$config" ] && cp "$config" "$work/config.saved"
  log_file="$log_dir/tarvo_rozu.log.$(date -u +%Y-%m-%d)"
  touch "$log_file"
  log_mark
  harness_log_start=$log_start
}

at_exit() { harness_at_exit+=("$1"); }  # at_exit 'COMMANDS': run on exit, after config.json is back

harness_cleanup() {
  local p running
  running=" $(jobs -pr | tr '\n' ' ') "
  for p in "${pids[@]}"; do [[ $running == *" $p "* ]] && kill "$p" 2>/dev/null; done
  run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
  if [ -f "$work/config.saved" ]; then cp "$work/config.saved" "$config"; else rm -f "$config"; fi
  for p in "${harness_at_exit[@]}"; do eval "$p"; done
  if [ "$harness_own_display" = 1 ]; then
    tarvo_stop_wine "$WINEPREFIX"
    tarvo_stop_display
  fi
  if [ -n "${TARVO_E2E_TRACE:-}" ]; then
    rm -rf "$TARVO_E2E_TRACE/$harness_trace_name.work"
    cp -r "$work" "$TARVO_E2E_TRACE/$harness_trace_name.work"
  fi
  rm -rf "$work"
}

# ---------------------------------------------------------------- checks

# check "what" command...: one line "ok   - what" or "FAIL - what"; a failure
# counts in `failures` and names the window's last rectangle read by rect_is.
check() {
  local what=$1; shift
  last_rect=
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what${last_rect:+ (window at $last_rect)}"; failures=$((failures + 1)); fi
}
checks_done() {  # checks_done LABEL: the closing line; the status says whether all passed
  echo
  echo "$1: $failures failed"
  if [ "$failures" -ne 0 ]; then  # what the program said last, for a run that cannot be repeated
    echo "# the last lines the program logged in this test:"
    new_log "$harness_log_start" | tail -n 30 | sed 's/^/#   /'
  fi
  [ "$failures" -eq 0 ]
}

# ---------------------------------------------------------------- waiting

# wait_until SECONDS command args... | wait_until SECONDS 'shell text' (one
# argument: evaluated again on every try, so $(...) inside it is read anew).
# Tries every 50 ms until the command succeeds (status 0) or the time is up (1).
wait_until() {
  local deadline=$((${EPOCHREALTIME//[!0-9]/} + $1 * 1000000)); shift
  while :; do
    if [ $# -eq 1 ]; then eval "$1" && return 0; else "$@" && return 0; fi
    [ "${EPOCHREALTIME//[!0-9]/}" -ge "$deadline" ] && return 1
    sleep 0.05
  done
}
wait_for() { wait_until "$3" grep -q -e "$2" "$1" 2>/dev/null; }  # wait_for FILE PATTERN SECONDS

# ---------------------------------------------------------------- configuration

# write_config [hotkeys=default|none] [order=NAME,NAME...] [accounts=N] [x=N|null]
#              [y=N|null] [colors=JSON] [options=JSON-MEMBERS]
# writes config.json; the defaults: ALT+SHIFT+1 next, ALT+SHIFT+2 back,
# ALT+SHIFT+C exit, no tab order, 8 accounts, no stored position, no colours,
# no options (`options='"restore_minimized": true, ...'` adds members at the end).
# `write_config -` takes the whole text from its input (a here-doc).
write_config() {
  if [ "${1:-}" = - ]; then cat >"$config"; return; fi
  local hotkeys=default order= accounts=8 x=null y=null colors= options= kv keys names=
  for kv; do
    case $kv in
      hotkeys=* | order=* | accounts=* | x=* | y=* | colors=* | options=*) local "$kv" ;;
      *) echo "write_config: unknown setting $kv" >&2; return 2 ;;
    esac
  done
  case $hotkeys in
    default) keys='[
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ]' ;;
    none) keys='[]' ;;
    *) echo "write_config: hotkeys is default or none" >&2; return 2 ;;
  esac
  [ -n "$order" ] && names=$(sed 's/[^,]*/"&"/g; s/,/, /g' <<<"$order")
  {
    echo "{"
    echo "  \"hot_keys\": $keys,"
    echo "  \"rozu_order\": [$names],"
    echo "  \"accounts\": $accounts,"
    echo "  \"x\": $x,"
    echo "  \"y\": $y$([ -n "$colors$options" ] && echo ,)"
    [ -n "$colors" ] && echo "  \"character_colors\": $colors${options:+,}"
    [ -n "$options" ] && echo "  $options"
    echo "}"
  } >"$config"
}
# json EXPR: a Python expression over the stored configuration `c`, printed as JSON.
json() { python3 -c "import json,sys; c=json.load(open(sys.argv[1])); print(json.dumps($1))" "$config"; }

# ---------------------------------------------------------------- game clients

# start_client NAME TITLE [EXE]: a test game client (EXE, by default the fake
# client) with that window title, started and waited for (30 s). Its commands
# go to the descriptor in fd_NAME, its reports land in $work/NAME.out; pid_NAME
# is its Windows process id, wine_NAME its Linux one (also listed in `pids`).
# A title that is not ASCII goes over as UTF-16 code units.
start_client() {
  local fifo="$work/$1.in" fd
  mkfifo "$fifo"
  if LC_ALL=C grep -q '[^ -~]' <<<"$2"; then
    "${TARVO_WINE_RUN:-wine}" "${3:-$TARVO_FAKE_CLIENT}" --hex "$(printf '%s' "$2" | iconv -f UTF-8 -t UTF-16BE | od -An -tx1 | tr -d ' \n')" \
      <"$fifo" >"$work/$1.out" 2>/dev/null &
  else
    "${TARVO_WINE_RUN:-wine}" "${3:-$TARVO_FAKE_CLIENT}" "$2" <"$fifo" >"$work/$1.out" 2>/dev/null &
  fi
  pids+=($!)
  printf -v "wine_$1" '%s' "$!"
  exec {fd}>"$fifo"  # keeps the client's input open
  printf -v "fd_$1" '%s' "$fd"
  if ! wait_for "$work/$1.out" '^ready' 30; then
    echo "FAIL - client $1 did not start"; cat "$work/$1.out"
    return 1
  fi
  printf -v "pid_$1" '%s' "$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/$1.out")"
}
# send NAME COMMAND [REPLY]: a command to a client; with REPLY (e.g. '^ok foreground')
# it waits up to 10 s for that reply among the lines that came after the command.
send() {
  local out="$work/$1.out" fd="fd_$1" reply=${3:-} seen
  seen=$(wc -l <"$out")
  echo "$2" >&"${!fd}"
  [ -z "$reply" ] && return 0
  wait_until 10 'grep -q -e "$reply" < <(tail -n +$((seen + 1)) "$out")'
}
activations() { grep -c '^activated' "$work/$1.out" 2>/dev/null; }  # activations NAME
# wait_activation NAME COUNT_BEFORE [SECONDS]: until the client counts more
# activations than before (10 s by default).
wait_activation() {
  local client=$1 before=$2
  wait_until "${3:-10}" '[ "$(activations "$client")" -gt "$before" ]'
}

# ---------------------------------------------------------------- the bar

# set_dpi DPI: the screen's scale for programs started from now on (96 is
# 100 %, 144 is 150 %); the running wineserver keeps it. Pair it with
# at_exit 'set_dpi 96'.
set_dpi() {
  "${TARVO_WINE[@]}" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}

# start_bar [VAR=VALUE...]: the program (TARVO_EXE) with DEBUG logging and the
# window's input and frames at TRACE, VAR=VALUE added to its environment; `bar`
# is its PID. Waits (20 s) for its window.
start_bar() {
  env TARVO_ROZU_LOG=debug,tarvo_rozu::ui=trace "$@" "${TARVO_WINE_RUN:-wine}" "$TARVO_EXE" >/dev/null 2>&1 &
  bar=$!
  probe wait TarvoRozuWindow 20000 >/dev/null 2>&1
  if ! kill -0 "$bar" 2>/dev/null; then
    local status=0
    wait "$bar" || status=$?
    echo "# the program ended at its start with status $status"
  fi
}
stop_bar() {  # closes the window; the status is the program's
  run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
  wait "$bar"
}
bar_rect() { probe rect TarvoRozuWindow; }                # "x y width height"
rect_is() { last_rect=$(bar_rect); [ "$last_rect" = "$1" ]; }  # rect_is "x y w h"
bar_origin() { read -r ox oy _ < <(bar_rect); }             # sets ox and oy
# click_at X Y: a click at a point of the window (logical pixels at 100 %),
# waited for until the window handled the release and presented the frame after it.
click_at() {
  local from=$(($(log_lines) + 1))
  bar_origin || { echo "# click_at $*: the bar's rectangle could not be read" >&2; return 1; }
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
  wait_input WM_LBUTTONUP "$from"
}
# key COMBO / type_text TEXT: keys for the window with the keyboard focus,
# waited for until the window handled the last release (or the last character).
key() {
  local from=$(($(log_lines) + 1))
  xdotool key "$1"
  wait_input WM_KEYUP "$from"
}
# key_away COMBO: a key after which the keyboard leaves the window (Esc that
# closes the panel gives it back to the game), waited for until the window
# had it pressed: its release goes elsewhere.
key_away() {
  local from=$(($(log_lines) + 1))
  xdotool key "$1"
  wait_input WM_KEYDOWN "$from"
}
type_text() {
  local from=$(($(log_lines) + 1)) count=${#1}
  xdotool type --delay "${TARVO_TYPE_DELAY:-20}" "$1"
  wait_until 10 '[ "$(grep -c "Input message message=.WM_CHAR" < <(new_log "$from"))" -ge "$count" ]' &&
    wait_input WM_KEYUP "$from"
}

# ---------------------------------------------------------------- the log

log_lines() { wc -l <"$log_file"; }
log_mark() { log_start=$(($(log_lines) + 1)); }  # new_log starts after the lines so far
new_log() { tail -n +"${1:-$log_start}" "$log_file"; }  # new_log [FROM_LINE]
# grep reads from a file descriptor, not a pipe: with pipefail an early match
# would fail the pipeline by ending the writer.
logged() { grep -qF -e "$1" < <(new_log); }   # logged TEXT
no_log() { ! grep -q -e "$1" < <(new_log); }  # no_log PATTERN
wait_log() {                                  # wait_log PATTERN SECONDS
  local wanted=$1
  wait_until "$2" 'grep -q -e "$wanted" < <(new_log)'
}
# wait_drawn TEXT [SECONDS] [FROM_LINE]: until a line holding TEXT is followed
# by a frame presented (TRACE of tarvo_rozu::ui, which start_bar turns on): the
# window has drawn what that line reported. 10 s by default, from log_start.
wait_drawn() {
  local wanted=$1 from=${3:-$log_start}
  wait_until "${2:-10}" 'awk -v t="$wanted" '"'"'!seen && index($0, t) {seen = 1; next} seen && /Frame presented/ {found = 1} END {exit !found}'"'"' < <(new_log "$from")'
}
# wait_input MESSAGE FROM_LINE: until the window logged that input message and
# presented the frame after it (each input message gets a frame of its own).
wait_input() { wait_drawn "Input message message=\"$1\"" 10 "$2"; }

# ---------------------------------------------------------------- screenshots

# The screen is read as xwd dumps it, by tests/screen.py: ImageMagick took a
# quarter of a second to start for every grab and every pixel read.
screen() { python3 "$harness_root/tests/screen.py" "$@"; }
grab() { xwd -root -silent -out "$work/root.xwd" 2>/dev/null; }  # grab: the screen, for pixel and crop
# pixel X Y [FILE]: "srgb(r,g,b)" of a point of the last grab, or of a picture file.
pixel() {
  if [ $# -lt 3 ]; then screen pixel "$work/root.xwd" "$1" "$2" 2>/dev/null; return; fi
  convert "$3" -format "srgb(%[fx:int(255*p{$1,$2}.r+0.5)],%[fx:int(255*p{$1,$2}.g+0.5)],%[fx:int(255*p{$1,$2}.b+0.5)])" info: 2>/dev/null
}
# first_pixel FILE RRGGBB...: "x y" of the first pixel, row by row, of one of
# these colours; nothing when there is none. (Reading the raw pixels: the
# text form of a 150 % screenshot took ImageMagick 10 seconds.)
first_pixel() {
  local file=$1; shift
  convert "$file" -depth 8 ppm:- 2>/dev/null | python3 -c '
import sys
data = sys.stdin.buffer.read()
fields, at = [], 0
while len(fields) < 4:  # P6, width, height, maximum value, then one blank
    while data[at:at + 1].isspace(): at += 1
    end = at
    while not data[end:end + 1].isspace(): end += 1
    fields.append(data[at:end]); at = end
width, pixels = int(fields[1]), data[at + 1:]
best = None
for colour in sys.argv[1:]:
    wanted, start = bytes.fromhex(colour), 0
    while (found := pixels.find(wanted, start)) >= 0 and found % 3:
        start = found + 1
    if found >= 0 and (best is None or found < best): best = found
if best is not None: print(best // 3 % width, best // 3 // width)
' "$@"
}
# crop OUT X Y W H: a part of the last grab
crop() { convert "xwd:$work/root.xwd" -crop "${4}x${5}+${2}+${3}" +repage -strip "$1" 2>/dev/null; }
# shot NAME [X Y W H]: the window (or that part of the screen) once two grabs
# of it in a row show the same picture, saved as NAME.png in the build folder;
# shot_sum is then that picture's signature. With shot_unlike=SUM the picture
# must also differ from that one (a change that has to show first).
shot() {
  local x y w h previous= now=
  if [ $# -eq 5 ]; then x=$2 y=$3 w=$4 h=$5; else read -r x y w h < <(bar_rect); fi
  wait_until 10 '
    xwd -root -silent -out "$work/shot.xwd" 2>/dev/null &&
    now=$(screen sum "$work/shot.xwd" "$x" "$y" "$w" "$h" 2>/dev/null) &&
    [ "$now" != "${shot_unlike:-}" ] && [ "$now" = "$previous" ] || { previous=$now; false; }'
  shot_sum=$now
  convert "xwd:$work/shot.xwd" -crop "${w}x${h}+${x}+${y}" +repage -strip "$TARVO_BUILD_DIR/$1.png" 2>/dev/null
}
