#!/usr/bin/env bash
# The bar's place and size at 150 % (the prefix's LogPixels = 144) with three
# game clients, a stored position far off the screen brought back onto it,
# and tooltips with a Cyrillic and a Greek character name (screenshots in the
# build folder: e2e_tooltip_cyrillic.png, e2e_tooltip_greek.png, e2e_bar_150.png).
# Needs DISPLAY (a private Xvfb from scripts/test) and the paths that ctest
# passes in the environment. The prefix's scale is set back to 100 % at the end.
. "$(dirname "$0")/lib.sh"

set_dpi() {
  # The running wineserver keeps the value for every process started later.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
  set_dpi 96
  if [ -f "$work/config.saved" ]; then cp "$work/config.saved" "$config"; else rm -f "$config"; fi
  rm -rf "$work"
}
trap cleanup EXIT

write_config() {  # write_config X Y   (null for none)
  cat >"$config" <<JSON
{
  "hot_keys": [],
  "rozu_order": [],
  "accounts": 8,
  "x": $1,
  "y": $2
}
JSON
}

hex_utf16() { printf '%s' "$1" | iconv -f UTF-8 -t UTF-16BE | od -An -tx1 | tr -d ' \n'; }
start_client() {  # start_client NAME TITLE
  local fifo="$work/$1.in"
  mkfifo "$fifo"
  run "$TARVO_FAKE_CLIENT" --hex "$(hex_utf16 "$2")" <"$fifo" >"$work/$1.out" 2>/dev/null &
  pids+=($!)
  exec {fd}>"$fifo"
  local n=0
  while ! grep -q '^ready' "$work/$1.out" 2>/dev/null; do sleep 0.05; n=$((n + 1)); [ $n -ge 400 ] && return 1; done
  return 0
}

# rect of the bar once its width is settled: "x y w h"
bar_rect() {
  local rect="" last="" n=0
  run "$TARVO_PROBE" wait TarvoRozuWindow 20000 >/dev/null 2>&1
  while [ $n -lt 60 ]; do
    rect=$(run "$TARVO_PROBE" rect TarvoRozuWindow 2>/dev/null | tr -d '\r')
    [ -n "$rect" ] && [ "$rect" = "$last" ] && [ "$(cut -d' ' -f3 <<<"$rect")" -gt 60 ] && break
    last=$rect; sleep 0.2; n=$((n + 1))
  done
  echo "$rect"
}
start_bar() { TARVO_ROZU_LOG=debug run "$TARVO_EXE" >/dev/null 2>&1 & bar=$!; }
stop_bar() { run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1; wait "$bar"; }

start_client kiwi "Кира - Warden - 3.1.2.5 - Release" || { echo "FAIL - client did not start"; exit 1; }
start_client lime "Ξένια - Fletcher - 3.1.2.5 - Release" || { echo "FAIL - client did not start"; exit 1; }
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || { echo "FAIL - client did not start"; exit 1; }

# --- 150 %: logical work area 1280 x 720, x = (1280 - 280) / 2 = 500, y = 720 - 35 - 144 = 541
set_dpi 144
write_config null null
start_bar
read -r x y w h <<<"$(bar_rect)"
echo "150 %: bar at $x $y, $w x $h"
check "150 %: bar at (750, 811 or 812)" bash -c "[ '$x' = 750 ] && { [ '$y' = 811 ] || [ '$y' = 812 ]; }"
check "150 %: bar 194 or 195 x 55 or 56" bash -c "{ [ '$w' = 194 ] || [ '$w' = 195 ]; } && { [ '$h' = 55 ] || [ '$h' = 56 ]; }"
sleep 1
import -window root "$work/shot.png" 2>/dev/null
convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$TARVO_BUILD_DIR/e2e_bar_150.png" 2>/dev/null
# Hover the first tab (Кира) and the second (Ξένια): the tooltips.
for which in cyrillic:20 greek:72; do
  name=${which%%:*}; dx=${which##*:}
  xdotool mousemove $((x + dx)) $((y + 25))
  sleep 1
  import -window root "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -crop "${w}x${h}+${x}+${y}" +repage "$TARVO_BUILD_DIR/e2e_tooltip_$name.png" 2>/dev/null
done
xdotool mousemove 5 5
stop_bar
check "150 %: closed with status 0" test $? = 0

# --- a stored position far off the screen: back inside the work area, the file untouched
write_config 6000 5000
cp "$config" "$work/config.before"
start_bar
read -r x y w h <<<"$(bar_rect)"
echo "stored (6000, 5000) at 150 %: bar at $x $y, $w x $h"
check "off-screen position: the whole bar is on the screen" \
  bash -c "[ $x -ge 0 ] && [ $y -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ]"
check "off-screen position: near the bottom right corner" bash -c "[ $((x + w)) -ge 1900 ] && [ $((y + h)) -ge 1060 ]"
stop_bar
check "the configuration file was not rewritten" cmp -s "$config" "$work/config.before"

echo
echo "e2e: $failures failed"
[ "$failures" -eq 0 ]
