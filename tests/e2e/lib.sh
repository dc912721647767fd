# Shared set-up of the end-to-end tests (sourced): the Wine prefix, the
# program's local data folder with the configuration kept aside and put back
# at the end, a check counter, and game clients driven through a fifo.
# Needs DISPLAY (a private Xvfb from scripts/test) and the paths ctest passes.
set -uo pipefail

: "${TARVO_EXE:?}" "${TARVO_FAKE_CLIENT:?}" "${TARVO_PROBE:?}" "${TARVO_BUILD_DIR:?}" "${DISPLAY:?}"
export WINEPREFIX=${WINEPREFIX:-$TARVO_BUILD_DIR/wineprefix}
export WINEDEBUG=-all
export NO_COLOR=1
run() { "${TARVO_WINE_RUN:-wine}" "$@"; }

work=$(mktemp -d)
failures=0
pids=()
check() {  # check "what" command...
  local what=$1; shift
  last_rect=
  if "$@"; then echo "ok   - $what"; else echo "FAIL - $what${last_rect:+ (window at $last_rect)}"; failures=$((failures + 1)); fi
}

# A clean desktop: no window or process left over from an earlier test in this prefix.
wineserver -k >/dev/null 2>&1
wineserver -w >/dev/null 2>&1
run "$TARVO_PROBE" wait NoSuchWindowClass 0 >/dev/null 2>&1  # creates the prefix once if needed
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/tarvo_rozu"
config="$local_app/config.json"
log_dir="$local_app/logs"
mkdir -p "$local_app" "$log_dir"
[ -f "$config" ] && cp "$config" "$work/config.saved"
log_file="$log_dir/tarvo_rozu.log.$(date -u +%Y-%m-%d)"
touch "$log_file"

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
  if [ -f "$work/config.saved" ]; then cp "$work/config.saved" "$config"; else rm -f "$config"; fi
  rm -rf "$work"
}
trap cleanup EXIT

# start_client NAME TITLE: a game client whose commands go to fd_NAME and
# whose reports land in $work/NAME.out.
start_client() {
  local fifo="$work/$1.in"
  mkfifo "$fifo"
  run "$TARVO_FAKE_CLIENT" "$2" <"$fifo" >"$work/$1.out" 2>/dev/null &
  pids+=($!)
  exec {fd}>"$fifo"  # keeps the client's input open
  eval "fd_$1=$fd"
}
wait_for() {  # wait_for FILE PATTERN SECONDS
  local n=0
  while ! grep -q "$2" "$1" 2>/dev/null; do
    sleep 0.05; n=$((n + 1)); [ $n -ge $(($3 * 20)) ] && return 1
  done
  return 0
}
