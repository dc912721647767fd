# Shared helpers for the project's scripts (sourced, not run).

# Builds never run two at once on this machine: every build takes this lock.
TARVO_BUILD_LOCK=${TARVO_BUILD_LOCK:-/tmp/tarvo-rozu-build.lock}

tarvo_build() {  # tarvo_build PRESET [cmake --build args...]
  local preset=$1; shift
  (
    flock 9
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" "$@"
  ) 9>"$TARVO_BUILD_LOCK"
}

# Starts a private Xvfb and exports DISPLAY; tarvo_stop_display ends it.
# It never touches a display it did not start.
tarvo_start_display() {
  local fdfile
  fdfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 3>"$fdfile" &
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
