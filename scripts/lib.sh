# Shared helpers for the project's scripts (sourced, not run).

# Builds never run two at once on this machine: every build takes this lock.
TARVO_BUILD_LOCK=${TARVO_BUILD_LOCK:-/tmp/tarvo-rozu-build.lock}
# Nor do two runs of the Windows tests: they share the build's Wine prefixes.
TARVO_WINE_LOCK=${TARVO_WINE_LOCK:-/tmp/tarvo-wine.lock}
# How Wine is started: without Wine's preloader (Debian's wine64 ships none)
# nothing keeps the host's randomised mappings out of the address ranges Wine
# needs, and now and then a process failed at its start (a silent exit with
# status 1, or CreateProcess failing with ERROR_INTERNAL_ERROR). A fixed
# layout, inherited by every process Wine starts from this one, does not collide.
TARVO_WINE=(setarch "$(uname -m)" --addr-no-randomize wine)

# The Wine settings of every run: no debug output, and no offer to install
# .NET or Internet Explorer into a new prefix.
tarvo_wine_env() {
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
}

tarvo_build() {  # tarvo_build PRESET [cmake --build args...]
  local preset=$1; shift
  (
    flock 9
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" "$@"
  ) 9>"$TARVO_BUILD_LOCK"
}

# Starts a private Xvfb and exports DISPLAY; tarvo_stop_display ends it.
# It never touches a display it did not start. TARVO_XVFB_SCREEN gives its
# screen (WIDTHxHEIGHTxDEPTH, 1920x1080x24 by default).
tarvo_start_display() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 "${TARVO_XVFB_SCREEN:-1920x1080x24}" -nolisten tcp >/dev/null 2>&1 3>"$fdfile" &
  TARVO_XVFB_PID=$!
  local n=0
  while [ ! -s "$fdfile" ] && [ $n -lt 100 ]; do sleep 0.1; n=$((n + 1)); done
  if [ ! -s "$fdfile" ]; then
    echo "could not start Xvfb" >&2
    kill "$TARVO_XVFB_PID" 2>/dev/null || true
    rm -f "$fdfile"
    return 1
  fi
  export DISPLAY=":$(head -n1 "$fdfile")"
  rm -f "$fdfile"
}

tarvo_stop_display() {
  if [ -n "${TARVO_XVFB_PID:-}" ]; then
    kill "$TARVO_XVFB_PID" 2>/dev/null || true
    wait "$TARVO_XVFB_PID" 2>/dev/null || true
    TARVO_XVFB_PID=
  fi
}

# Ends the wineserver of one prefix (only ours).
tarvo_stop_wine() {
  local prefix=$1
  if [ -d "$prefix" ]; then
    WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  fi
}

# The Windows tests run in two lanes at once, each a desktop of its own: an
# Xvfb display and a Wine prefix (lane 0: BUILD/wineprefix, lane N:
# BUILD/wineprefix-N). scripts/test starts the displays and lists them in
# TARVO_LANE_DISPLAYS; ctest hands each test one desktop of the resource file
# (CTEST_RESOURCE_GROUP_0_DESKTOP="id:N,slots:1"). tarvo_wine_lane BUILD_DIR
# exports that desktop's DISPLAY and, unless the caller chose a prefix of its
# own, its WINEPREFIX. Outside such a run it changes nothing.
tarvo_wine_lane() {
  local given=${CTEST_RESOURCE_GROUP_0_DESKTOP:-} lane displays
  [ -n "$given" ] && [ -n "${TARVO_LANE_DISPLAYS:-}" ] || return 0
  lane=${given#id:}
  lane=${lane%%,*}
  read -r -a displays <<<"$TARVO_LANE_DISPLAYS"
  # A test that started a display of its own (harness_begin --own-display)
  # keeps it for every Wine process it runs.
  export DISPLAY=${TARVO_OWN_DISPLAY:-${displays[$lane]}}
  if [ -z "${WINEPREFIX:-}" ]; then
    if [ "$lane" = 0 ]; then export WINEPREFIX=$1/wineprefix; else export WINEPREFIX=$1/wineprefix-$lane; fi
  fi
}

# tarvo_start_lanes BUILD_DIR N: N private displays (TARVO_LANE_DISPLAYS) and
# their Wine prefixes, which are created in the background (wait for
# TARVO_LANE_PREPARING before the tests); tarvo_stop_lanes BUILD_DIR ends
# their wineservers and displays.
tarvo_start_lanes() {
  local build_dir=$1 n=$2 i prefix displays=() xvfbs=()
  TARVO_LANE_PREPARING=()
  for ((i = 0; i < n; i++)); do
    tarvo_start_display || return 1
    displays+=("$DISPLAY")
    xvfbs+=("$TARVO_XVFB_PID")
    if [ "$i" = 0 ]; then prefix=$build_dir/wineprefix; else prefix=$build_dir/wineprefix-$i; fi
    "$(dirname "${BASH_SOURCE[0]}")/../cmake/wine-run.sh" --prepare "$prefix" >/dev/null 2>&1 &
    TARVO_LANE_PREPARING+=($!)
  done
  TARVO_XVFB_PID=
  export TARVO_LANE_DISPLAYS="${displays[*]}"
  TARVO_LANE_XVFBS="${xvfbs[*]}"
  mkdir -p "$build_dir"
  {
    printf '{"version": {"major": 1, "minor": 0}, "local": [{"desktop": ['
    for ((i = 0; i < n; i++)); do printf '%s{"id": "%d", "slots": 1}' "$([ "$i" = 0 ] || echo ,)" "$i"; done
    printf ']}]}\n'
  } >"$build_dir/desktops.json"
}

tarvo_stop_lanes() {
  local build_dir=$1 p prefix
  for p in ${TARVO_LANE_PREPARING[@]+"${TARVO_LANE_PREPARING[@]}"}; do wait "$p" 2>/dev/null; done
  TARVO_LANE_PREPARING=()
  for prefix in "$build_dir"/wineprefix "$build_dir"/wineprefix-*; do
    [ -d "$prefix" ] && tarvo_stop_wine "$prefix"
  done
  for p in ${TARVO_LANE_XVFBS:-}; do
    kill "$p" 2>/dev/null || true
    wait "$p" 2>/dev/null || true
  done
  TARVO_LANE_XVFBS=
}
