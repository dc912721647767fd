# Shared set-up of the measuring scripts (sourced, never run): the measuring
# build, then the Wine harness of the tests (tests/wine_harness.sh) on a
# private Xvfb with the build's prefix; and what only measuring needs.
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
export TARVO_EXE="$B/tarvo_rozu.exe" TARVO_FAKE_CLIENT="$B/Tarvo.exe" TARVO_PROBE="$B/win_probe.exe" \
  TARVO_BUILD_DIR="$B" TARVO_WINE_RUN="$root/cmake/wine-run.sh"
. tests/wine_harness.sh
harness_begin --own-display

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
