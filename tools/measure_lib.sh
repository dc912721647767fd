# Shared set-up of the measuring scripts (sourced, never run): the build's Wine
# prefix on a private Xvfb, a work folder, the program's configuration kept
# aside and put back at the end, and every process started (listed in `pids`)
# ended by its PID.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/lib.sh
# The measuring build: the program with its reference programs (windows-bench
# preset), brought up to date first; or, with TARVO_MEASURE_BUILD, a build
# folder used as it is (it needs tarvo_rozu, Tarvo and win_probe).
if [ -n "${TARVO_MEASURE_BUILD:-}" ]; then
  B=$(cd "$TARVO_MEASURE_BUILD" && pwd)
else
  B="$root/build/windows-bench"
  tarvo_build windows-bench --target tarvo_rozu fake_client win_probe ref_empty_gl ref_imgui_gl switch_reference \
    >/dev/null || { echo "windows-bench build failed" >&2; exit 1; }
fi
export WINEPREFIX="$B/wineprefix" WINEDEBUG=-all NO_COLOR=1
run() { "$root/cmake/wine-run.sh" "$@"; }

tarvo_start_display || exit 1
work=$(mktemp -d)
pids=()
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ -f "$work/config.saved" ]; then cp "$work/config.saved" "$config"; else rm -f "$config"; fi
  tarvo_stop_wine "$WINEPREFIX"
  tarvo_stop_display
  rm -rf "$work"
}
trap finish EXIT
run "$B/win_probe.exe" wait NoSuchWindowClass 0 >/dev/null 2>&1  # creates the prefix once if needed
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/tarvo_rozu"
config="$local_app/config.json"
mkdir -p "$local_app/logs"
[ -f "$config" ] && cp "$config" "$work/config.saved"

# The Linux process of a Windows program of this prefix (never another user's);
# process names are cut to 15 characters.
wine_pid() {  # wine_pid NAME.exe
  local p
  for p in $(pgrep -x "${1:0:15}"); do
    if tr '\0' '\n' <"/proc/$p/environ" 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then echo "$p"; return 0; fi
  done
  return 1
}
# Private and resident memory and thread count of a process.
status_line() {  # status_line LABEL PID
  local st="/proc/$2/status"
  printf '%-36s RssAnon %8s kB   VmRSS %8s kB   threads %3s\n' "$1" \
    "$(awk '/^RssAnon/{print $2}' "$st")" "$(awk '/^VmRSS/{print $2}' "$st")" "$(awk '/^Threads/{print $2}' "$st")"
}

# Writes the program's configuration: the default hotkeys (ALT+SHIFT+1 next,
# ALT+SHIFT+2 back, ALT+SHIFT+C exit), no tab order, the bar at (100, 100).
write_config() {  # write_config ACCOUNTS
  cat >"$config" <<JSON
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": [],
  "accounts": $1,
  "x": 100,
  "y": 100
}
JSON
}

# Starts one test game client per title and waits until all are ready. Client
# N (from 1) reads commands from the descriptor in fdN and writes its replies to
# $work/outN; the clients are listed in `pids`.
start_clients() {  # start_clients TITLE...
  local n=0 title fd
  for title in "$@"; do
    n=$((n + 1))
    mkfifo "$work/in$n"
    run "$B/Tarvo.exe" "$title" <"$work/in$n" >"$work/out$n" 2>/dev/null &
    pids+=($!)
    exec {fd}>"$work/in$n"
    printf -v "fd$n" '%s' "$fd"
  done
  until [ "$(cat "$work"/out* | grep -c '^ready')" -ge "$n" ]; do sleep 0.05; done
}
