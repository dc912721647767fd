#!/usr/bin/env bash
# 22 game clients at 150 % (the prefix's LogPixels = 144) on a 1024 × 768
# screen, wider than one row: the tabs wrap into two rows (18 and 4) that stay
# on the screen, ⚙ ends the first row, and a click on a tab of the second row
# brings its client forward. Runs on a private 1024 × 768 Xvfb of its own;
# screenshots in the build folder: e2e_rows_150.png, e2e_rows_150_lit.png
# (N19's tab lit). The prefix's scale is set back to 100 % at the end.
. "$(dirname "$0")/../wine_harness.sh"
TARVO_XVFB_SCREEN=1024x768x24 harness_begin --own-display

at_exit 'set_dpi 96'
set_dpi 144

names=()
for i in $(seq -w 1 22); do names+=("N$i"); done
write_config hotkeys=none accounts=22 order="$(IFS=,; echo "${names[*]}")"
classes=(Warden Fletcher Alchemist Stormcaller)
for i in $(seq -w 1 22); do
  start_client "c$i" "N$i - ${classes[$((10#$i % 4))]} - 3.1.2.5 - Release" || exit 1
done

start_bar
# Logical work area 682.7 wide: 18 tabs and ⚙ a row, 654.5 x 74 (982 x 111 pixels).
check "the 22 tabs take two rows of 18 and 4" wait_until 30 'bar_rect | grep -q " 982 111$"'
read -r x y w h < <(bar_rect)
echo "# bar at $x $y, $w x $h"
check "the bar lies within the 1024 x 768 screen" \
  bash -c "[ $x -ge 0 ] && [ $y -ge 0 ] && [ $((x + w)) -le 1024 ] && [ $((y + h)) -le 768 ]"
check "the log names the two rows" logged "Bar rows changed rows=2 per_row=18"
wait_drawn "Frame presented width=982 height=111"
shot e2e_rows_150 "$x" "$y" "$w" "$h"

# The first tab of the second row is N19's (logical 0..35 x 37..74).
send c01 foreground '^ok foreground'
before=$(activations c19)
xdotool mousemove $((x + 26)) $((y + 83)) click 1
check "a click on the second row's first tab brings N19's client" wait_activation c19 "$before"
check "the click was logged for N19's process" wait_log "Tab clicked: $pid_c19" 10
check "the focus change came back over the bus" wait_log "Focus changed to window ID: $pid_c19" 10
xdotool mousemove 5 5
# The lit tab, now in the second row (e2e_rows_150_lit.png).
wait_drawn "Focus changed to window ID: $pid_c19"
shot_unlike=$shot_sum shot e2e_rows_150_lit "$x" "$y" "$w" "$h"

# ⚙ ends the first row: the panel opens under the two rows, the window kept
# within the screen (e2e_rows_150_panel.png); ▲ in its place closes it and
# puts the bar back.
xdotool mousemove $((x + 970)) $((y + 27)) click 1
check "⚙ at the end of the first row opens the panel" wait_log "Opening settings panel" 10
open_inside() {
  read -r px py pw ph < <(bar_rect)
  [ "$ph" -gt 300 ] && [ "$px" -ge 0 ] && [ "$py" -ge 0 ] && [ $((px + pw)) -le 1024 ] && [ $((py + ph)) -le 768 ]
}
check "the open panel lies within the screen" wait_until 10 open_inside
shot e2e_rows_150_panel
xdotool mousemove $((px + 970)) $((py + 27)) click 1
check "▲ closes the panel: the bar of two rows is back in its place" wait_until 10 rect_is "$x $y $w $h"
xdotool mousemove 5 5

stop_bar
check "closed with status 0" test $? = 0

checks_done e2e
