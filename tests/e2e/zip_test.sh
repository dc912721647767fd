#!/usr/bin/env bash
# The release zip the way a player uses it: packed from the built program
# (scripts/package --exe), checked against its SHA256SUMS, unzipped into a
# folder of a fresh Wine prefix with no build tree around it, and started
# there with no environment of ours beside one game client. The bar appears,
# the client gets a tab, the configuration and the day's log are created under
# %LOCALAPPDATA%, and ALT+SHIFT+C (a default hotkey) ends it with status 0.
root=$(cd "$(dirname "$0")/../.." && pwd)
fresh=$(mktemp -d)
export WINEPREFIX="$fresh/prefix"
. "$(dirname "$0")/lib.sh"
trap 'cleanup; wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; rm -rf "$fresh"' EXIT

# Nothing of ours in the player's data folder: the program creates it.
rm -rf "$local_app"

"$root/scripts/package" --exe "$TARVO_EXE" --out "$work/dist" >"$work/package.out" 2>&1
zip=$(ls "$work"/dist/tarvo_rozu-*-win64.zip 2>/dev/null | head -n1)
check "scripts/package wrote the zip" test -f "$zip"
[ -f "$zip" ] || { cat "$work/package.out"; exit 1; }

player="$WINEPREFIX/drive_c/Games/Tarvo Zozu"
mkdir -p "$player"
unzip -q "$zip" -d "$player"
check "the zip holds exactly the five files" \
  test "$(cd "$player" && ls | sort | tr '\n' ' ')" = "LICENSE README.txt SHA256SUMS THIRD_PARTY_NOTICES.txt tarvo_rozu.exe "
check "SHA256SUMS matches the unzipped files" bash -c "cd '$player' && sha256sum --quiet -c SHA256SUMS"
check "the texts have Windows line ends" bash -c "head -n1 '$player/README.txt' | grep -q \$'\r\$'"

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release"
wait_for "$work/kiwi.out" '^ready' 30 || { echo "FAIL - client did not start"; exit 1; }
kiwi_pid=$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/kiwi.out")

# Started from its own folder, as Explorer starts it.
(cd "$player" && env -u TARVO_ROZU_LOG wine ./tarvo_rozu.exe >/dev/null 2>&1) &
bar=$!
check "the bar's window appears" bash -c "'${TARVO_WINE_RUN:-wine}' '$TARVO_PROBE' wait TarvoRozuWindow 30000 >/dev/null 2>&1"
check "the day's log is created under %LOCALAPPDATA%" wait_for "$log_file" "Hotkeys registered" 30
check "the client gets a tab" wait_for "$log_file" "Stored window in bus: ID $kiwi_pid " 20
check "the configuration is created under %LOCALAPPDATA%" test -s "$config"

# The tab is drawn: the first tab's middle is a picture, not the bar's colour.
first_tab_pixel() {
  local x y w h
  read -r x y w h <<<"$(run "$TARVO_PROBE" rect TarvoRozuWindow 2>/dev/null | tr -d '\r')"
  import -window root "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -crop "${w:-1}x${h:-1}+${x:-0}+${y:-0}" +repage -format '%[pixel:p{17,18}]' info: 2>/dev/null
}
tab_drawn() {
  local n
  for n in $(seq 1 50); do
    pixel=$(first_tab_pixel)
    [ -n "$pixel" ] && [ "$pixel" != "srgb(50,50,50)" ] && return 0
    sleep 0.1
  done
  return 1
}
pixel=
check "the first tab shows a picture" tab_drawn
[ "$failures" -eq 0 ] || echo "     (last pixel: $pixel)"

run "$TARVO_PROBE" keys alt+shift+c >/dev/null 2>&1
wait "$bar"
status=$?
check "ALT+SHIFT+C ends the program with status 0 (got $status)" test "$status" = 0

echo
echo "e2e: $failures failed"
[ "$failures" -eq 0 ]
