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
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
at_exit 'wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1; rm -rf "$fresh"'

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

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1

# Started from its own folder, as Explorer starts it.
(cd "$player" && env -u TARVO_ROZU_LOG "${TARVO_WINE[@]}" ./tarvo_rozu.exe >/dev/null 2>&1) &
bar=$!
check "the bar's window appears" run "$TARVO_PROBE" wait TarvoRozuWindow 30000
check "the day's log is created under %LOCALAPPDATA%" wait_for "$log_file" "Hotkeys registered" 30
check "the client gets a tab" wait_for "$log_file" "Stored window in bus: ID $pid_kiwi " 20
check "the configuration is created under %LOCALAPPDATA%" test -s "$config"

# The tab is drawn: the first tab's middle is a picture, not the bar's colour.
first_tab_pixel=
tab_drawn() {
  local x y w h
  read -r x y w h < <(bar_rect)
  grab && first_tab_pixel=$(pixel $((${x:-0} + 17)) $((${y:-0} + 18))) &&
    [ -n "$first_tab_pixel" ] && [ "$first_tab_pixel" != "srgb(50,50,50)" ]
}
check "the first tab shows a picture" wait_until 10 tab_drawn
[ "$failures" -eq 0 ] || echo "     (last pixel: $first_tab_pixel)"

probe keys alt+shift+c >/dev/null
wait "$bar"
status=$?
check "ALT+SHIFT+C ends the program with status 0 (got $status)" test "$status" = 0

checks_done e2e
