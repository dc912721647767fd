#!/usr/bin/env bash
# The bar's place and size at 150 % (the prefix's LogPixels = 144) with three
# game clients, a stored position far off the screen brought back onto it,
# tooltips with a Cyrillic and a Greek character name (screenshots in the
# build folder: e2e_tooltip_cyrillic.png, e2e_tooltip_greek.png, e2e_bar_150.png),
# and at 100 % a drag past the screen's edge, settled once the move ends.
# Needs DISPLAY (a private Xvfb from scripts/test) and the paths that ctest
# passes in the environment. The prefix's scale is set back to 100 % at the end.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

set_dpi() {
  # The running wineserver keeps the value for every process started later.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
at_exit 'set_dpi 96'

# The bar's rect once its size is settled (two reads in a row agree, wider
# than one tab at 100 %): "x y w h".
settled_rect() {
  local now= last=
  wait_until 20 'now=$(bar_rect); [ -n "$now" ] && [ "$now" = "$last" ] && [ "$(cut -d" " -f3 <<<"$now")" -gt 60 ] || { last=$now; false; }'
  echo "$now"
}

start_client kiwi "Кира - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Ξένια - Fletcher - 3.1.2.5 - Release" || exit 1
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || exit 1

# --- 150 %: logical work area 1280 x 720, x = (1280 - 280) / 2 = 500, y = 720 - 35 - 144 = 541
set_dpi 144
write_config hotkeys=none
start_bar
read -r x y w h <<<"$(settled_rect)"
echo "150 %: bar at $x $y, $w x $h"
check "150 %: bar at (750, 811 or 812)" bash -c "[ '$x' = 750 ] && { [ '$y' = 811 ] || [ '$y' = 812 ]; }"
check "150 %: bar 194 or 195 x 55 or 56" bash -c "{ [ '$w' = 194 ] || [ '$w' = 195 ]; } && { [ '$h' = 55 ] || [ '$h' = 56 ]; }"
wait_drawn "Frame presented width=$w height=$h"
shot e2e_bar_150 "$x" "$y" "$w" "$h"
# Hover the first tab (Кира) and the second (Ξένια): the tooltips, each a
# change of the picture before it.
for which in cyrillic:20 greek:72; do
  name=${which%%:*}; dx=${which##*:}
  xdotool mousemove $((x + dx)) $((y + 25))
  shot_unlike=$shot_sum shot "e2e_tooltip_$name" "$x" "$y" "$w" "$h"
done
xdotool mousemove 5 5
stop_bar
check "150 %: closed with status 0" test $? = 0

# --- a stored position far off the screen: back inside the work area, the file untouched
write_config hotkeys=none x=6000 y=5000
cp "$config" "$work/config.before"
start_bar
read -r x y w h <<<"$(settled_rect)"
echo "stored (6000, 5000) at 150 %: bar at $x $y, $w x $h"
check "off-screen position: the whole bar is on the screen" \
  bash -c "[ $x -ge 0 ] && [ $y -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ]"
check "off-screen position: near the bottom right corner" bash -c "[ $((x + w)) -ge 1900 ] && [ $((y + h)) -ge 1060 ]"
stop_bar
check "the configuration file was not rewritten" cmp -s "$config" "$work/config.before"

# --- 100 %: a drag of the panel's handle that leaves the bar partly past the
# right edge. During the drag the window stays where the pointer puts it; once
# the move ends the bar goes wholly onto the monitor holding most of it, and
# the file holds that place, the place the bar is shown at.
set_dpi 96
write_config hotkeys=none
start_bar
read -r x y w h <<<"$(settled_rect)"
click_at $((w - 13)) 18
check "the panel opens" wait_until 10 rect_is "820 623 270 457"
bar_origin
xdotool mousemove $((ox + 40)) $((oy + 131)) mousedown 1
wait_until 10 probe moving TarvoRozuWindow  # the system's move loop has the pointer
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((ox + 40 + 103 * step)) $((oy + 131))
  wait_until 10 rect_is "$((ox + 103 * step)) $oy 270 457"
done
check "during the drag the panel may pass the edge" rect_is "1850 623 270 457"
xdotool mouseup 1
check "the move's end puts the bar wholly on the screen" wait_until 10 rect_is "$((1920 - w)) 623 $w $h"
check "the file holds the place the bar is shown at" \
  wait_until 10 'test "$(json "[c[\"x\"], c[\"y\"]]")" = "[$((1920 - w)), 623]"'
stop_bar
check "100 %: closed with status 0" test $? = 0

checks_done e2e
