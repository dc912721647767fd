#!/usr/bin/env bash
# Runs a Windows executable under Wine for ctest: one private WINEPREFIX per
# build directory and test lane (created once), Wine's debug output off. The
# caller provides the X display (scripts/test starts private Xvfb displays).
#   wine-run.sh EXE ARGS...      run EXE
#   wine-run.sh --prepare DIR    only create the prefix DIR (scripts/test does
#                                this while the program builds)
set -euo pipefail
. "$(dirname "$0")/../scripts/lib.sh"
if [ "${1:-}" = --prepare ]; then
  export WINEPREFIX=$2
  exe=
else
  exe=$1; shift
  build_dir=${TARVO_WINE_BUILD_DIR:-$(cd "$(dirname "$exe")" && pwd)}
  while [ ! -f "$build_dir/CMakeCache.txt" ] && [ "$build_dir" != / ]; do
    build_dir=$(dirname "$build_dir")
  done
  tarvo_wine_lane "$build_dir"
  export WINEPREFIX=${WINEPREFIX:-$build_dir/wineprefix}
fi
tarvo_wine_env
if [ ! -f "$WINEPREFIX/.tarvo-ready" ]; then
  mkdir -p "$WINEPREFIX"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/.tarvo-ready" ]; then
      "${TARVO_WINE[@]}" wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
      touch "$WINEPREFIX/.tarvo-ready"
    fi
  ) 9>"$WINEPREFIX.lock"
fi
[ -n "$exe" ] || exit 0
# A test program starts on an empty desktop, as the end-to-end tests do: a
# program an earlier test in this prefix left behind (a bar still ending,
# with its window-event hooks) must not hold up this test's clients.
if [ -n "${TARVO_WINE_FRESH:-}" ]; then
  unset TARVO_WINE_FRESH
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w >/dev/null 2>&1 || true
fi
exec "${TARVO_WINE[@]}" "$exe" "$@"
