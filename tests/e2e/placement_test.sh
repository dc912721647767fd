#!/usr/bin/env bash
# The bar's place and size at 150 % (the prefix's LogPixels = 144) with three
# game clients, a stored position far off the screen brought back onto it,
# tooltips with a Cyrillic and a Greek character name in their own window
# under the bar, at 100 % a drag past the screen's edge, settled once the move
# ends, and at 150 % with one tab left, the whole of a name far wider than the
# bar in its tooltip, pixel for pixel as the native rendering draws it
# (screenshots in the build folder: e2e_bar_150.png, e2e_tooltip_cyrillic.png,
# e2e_tooltip_greek.png, e2e_tooltip_long_name.png,
# e2e_tooltip_long_name_and_bar.png), and with no client left, ⚙'s tooltip
# (e2e_tooltip_lone_gear.png).
# Needs DISPLAY (a private Xvfb from scripts/test) and the paths that ctest
# passes in the environment. The prefix's scale is set back to 100 % at the end.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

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
# The tooltip's window as shown: "x y w h" (nothing while it is hidden).
tooltip_rect() { probe rect TarvoRozuTooltip; }
# tooltip_under_bar TAB_X TAB_W: the tooltip is shown wholly under the bar,
# wholly outside its rectangle, centred on the tab (1 pixel of rounding).
tooltip_under_bar() {
  read -r tx ty tw th < <(tooltip_rect) && [ -n "${th:-}" ] &&
    [ "$ty" -ge $((y + h)) ] && [ $((ty + th)) -le 1080 ] &&
    [ $(((2 * tx + tw) - (2 * $1 + $2))) -ge -2 ] && [ $(((2 * tx + tw) - (2 * $1 + $2))) -le 2 ]
}
# Hover the first tab (Кира) and the second (Ξένια), each 52 wide.
for which in cyrillic:0 greek:52; do
  name=${which%%:*}; dx=${which##*:}
  xdotool mousemove $((x + dx + 20)) $((y + 25))
  tx= ty= tw= th=
  check "150 %: the $name name's tooltip is under the bar, centred on its tab" \
    wait_until 10 tooltip_under_bar $((x + dx)) 52
  shot "e2e_tooltip_$name" "$tx" "$ty" "$tw" "$th"
done
xdotool mousemove 5 5
check "150 %: the tooltip goes with the pointer" wait_until 10 '[ -z "$(tooltip_rect)" ]'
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

# --- 150 %, one tab whose name is far wider than the bar: its tooltip shows
# it whole, outside the bar, and takes no focus from the client in front.
send lime close '^ok close'
send pear close '^ok close'
send kiwi "title Maximilianusvonhohenberg - Warden - 3.1.2.5 - Release" '^ok title'
set_dpi 144
write_config hotkeys=none
start_bar
check "150 %: one tab: the bar is 89 or 90 wide" wait_until 20 'bar_rect | grep -qE " (89|90) 5[56]$"'
read -r x y w h < <(bar_rect)
send kiwi foreground '^ok foreground'
xdotool mousemove $((x + 20)) $((y + 25))
tx= ty= tw= th=
check "150 %: the long name's tooltip is under the bar, centred on its tab" wait_until 10 tooltip_under_bar "$x" 52
check "150 %: ... and wider than the bar" test "${tw:-0}" -gt "$w"
shot e2e_tooltip_long_name "$tx" "$ty" "$tw" "$th"
left=$((tx < x ? tx : x)); right=$((tx + tw > x + w ? tx + tw : x + w))
shot e2e_tooltip_long_name_and_bar "$left" "$y" $((right - left)) $((ty + th - y))
# The native rendering of the whole name (tests/views/reference) on the screen:
# the same size, and no pixel further from it than the rounding of two builds.
like_reference() {
  local reference
  reference="$(dirname "$0")/../views/reference/tooltip_long_name_150.png"
  [ "$(identify -format '%wx%h' "$reference")" = "${tw}x${th}" ] &&
    [ "$(compare -metric AE -fuzz 1% "$reference" "$TARVO_BUILD_DIR/e2e_tooltip_long_name.png" null: 2>&1)" = 0 ]
}
check "150 %: ... showing the whole name as the native rendering draws it" like_reference
check "150 %: the client keeps the focus under the tooltip" send kiwi placement '^ok placement.*foreground=1'
# The last client goes: ⚙ alone says what the bar waits for, on two lines.
xdotool mousemove 5 5
send kiwi close '^ok close'
check "150 %: no client: the bar is ⚙ alone" wait_until 10 'bar_rect | grep -qE " 3[67] 5[56]$"'
read -r x y w h < <(bar_rect)
xdotool mousemove $((x + w / 2)) $((y + 25))
tx= ty= tw= th=
check "150 %: ⚙ alone: its tooltip of two lines is under the bar" \
  eval 'wait_until 10 tooltip_under_bar "$x" "$w" && [ "$th" -gt 40 ]'
shot e2e_tooltip_lone_gear "$tx" "$ty" "$tw" "$th"
xdotool mousemove 5 5
stop_bar
check "150 %, one tab: closed with status 0" test $? = 0

checks_done e2e
