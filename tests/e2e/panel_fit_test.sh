#!/usr/bin/env bash
# The open settings panel at 150 % (the prefix's LogPixels = 144) with 16
# named game clients, taller than the screen: the window stays inside the
# 1920 × 1080 work area, the part below the bar scrolls with the mouse wheel,
# and Guardar, scrolled to, saves and closes. Screenshots in the build folder:
# e2e_panel_150_16.png (open) and e2e_panel_150_16_scrolled.png. Needs
# DISPLAY (a private Xvfb from scripts/test) and the paths ctest passes. The
# prefix's scale is set back to 100 % at the end.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

set_dpi() {
  # The running wineserver keeps the value for every process started later.
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1
}
at_exit 'set_dpi 96'
set_dpi 144
write_config accounts=16

classes=(Warden Fletcher Alchemist Stormcaller)
for i in $(seq -w 1 16); do
  start_client "c$i" "Name$i - ${classes[$((10#$i % 4))]} - 3.1.2.5 - Release" || exit 1
done

start_bar
# 16 tabs: 584.5 logical, 877 pixels wide once every tab is there.
check "the bar shows the 16 tabs" wait_until 30 'bar_rect | grep -q " 87[67] 5[56]$"'
read -r bx by bw bh < <(bar_rect)

# --- open: the window lies inside the screen's work area
xdotool mousemove $((bx + bw - 18)) $((by + 27)) click 1
wait_log "Opening settings panel" 10
inside() {
  read -r x y w h < <(bar_rect)
  [ "$h" -gt 600 ] && [ "$x" -ge 0 ] && [ "$y" -ge 0 ] && [ $((x + w)) -le 1920 ] && [ $((y + h)) -le 1080 ]
}
check "the open panel lies within the 1920 x 1080 screen" wait_until 10 inside
echo "# open window: $(bar_rect)"
shot e2e_panel_150_16
opened=$shot_sum
read -r x y w h < <(bar_rect)

# Guardar's green, in the window's last picture: "x y" inside the window.
guardar_at() {
  convert "$TARVO_BUILD_DIR/$1.png" txt:- 2>/dev/null | grep -m1 -i "#2E7D32" | sed 's/^\([0-9]*\),\([0-9]*\):.*/\1 \2/'
}
check "Guardar is below the window before scrolling" test -z "$(guardar_at e2e_panel_150_16)"

# --- the wheel scrolls the part below the bar
xdotool mousemove $((x + 200)) $((y + 500))
for _ in $(seq 1 12); do xdotool click 5; sleep 0.05; done
shot_unlike=$opened shot e2e_panel_150_16_scrolled
shot_unlike=
check "the wheel scrolled the panel" test "$shot_sum" != "$opened"
at=$(guardar_at e2e_panel_150_16_scrolled)
check "Guardar is on the screen after scrolling" test -n "$at"
if [ -n "$at" ]; then
  read -r gx gy <<<"$at"
  log_mark
  xdotool mousemove $((x + gx + 8)) $((y + gy + 8)) click 1
  check "Guardar saved" wait_log "Config saved and applied (hot reload)" 10
  check "and closed the panel" wait_until 10 'bar_rect | grep -q " 87[67] 5[56]$"'
fi
stop_bar
check "closed with status 0" test $? = 0

checks_done e2e
