#!/usr/bin/env bash
# The open settings panel at 150 % (the prefix's LogPixels = 144) with 16
# named game clients, taller than the screen: the window stays inside the
# 1920 × 1080 work area, also with "Más opciones" open; the part below the
# bar scrolls with the mouse wheel, a refused Enter at the bottom keeps its
# red field in view, and Guardar, where the scroll took it, saves and closes. Screenshots in the build folder: e2e_panel_150_16.png (open),
# e2e_panel_150_16_more.png, e2e_panel_150_16_scrolled.png (at the bottom). Needs
# DISPLAY (a private Xvfb from scripts/test) and the paths ctest passes. The
# prefix's scale is set back to 100 % at the end.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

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

# Guardar's green, in a picture of the window: "x y" inside the window.
guardar_at() {
  first_pixel "$TARVO_BUILD_DIR/$1.png" 2E7D32
}
at=$(guardar_at e2e_panel_150_16)
check "Guardar shows in the open panel" test -n "$at"
read -r gx gy <<<"$at"

# --- "Más opciones", under the buttons, makes the panel far taller than the screen
xdotool mousemove $((x + gx + 10)) $((y + gy + 49)) click 1
shot_unlike=$opened shot e2e_panel_150_16_more
shot_unlike=
more=$shot_sum
check "Más opciones opened" test "$more" != "$opened"
check "the window still lies within the screen" wait_until 10 inside

# --- the wheel scrolls the part below the bar: Guardar moves up, and is clicked there
at=$(guardar_at e2e_panel_150_16_more)
read -r _ before <<<"$at"
xdotool mousemove $((x + 200)) $((y + 700))
for _ in $(seq 1 40); do xdotool click 5; sleep 0.03; done
shot_unlike=$more shot e2e_panel_150_16_scrolled
shot_unlike=
check "the wheel scrolled the panel down" test "$shot_sum" != "$more"
at=$(guardar_at e2e_panel_150_16_scrolled)
check "Guardar is still on the screen, higher up" test -n "$at" -a "${at#* }" -lt "${before:-0}"
check "the window still lies within the screen" wait_until 10 inside

# --- a refused Enter down there (Name16's key is Next's, far above): the red
# field stays in view with the keyboard in it, the panel does not scroll away
scrolled=$shot_sum
log_mark
xdotool mousemove $((x + 220)) $((y + 924)) click 1
wait_input WM_LBUTTONUP "$log_start"
type_text "ALT+SHIFT+1"
key Return
check "the Enter is refused" wait_log "Config validation failed: Hotkey repetida" 10
shot_unlike=$scrolled shot e2e_panel_150_refused
shot_unlike=
check "Name16's field, red, is where it was" grep -q " #DC3C3C " \
  < <(convert "$TARVO_BUILD_DIR/e2e_panel_150_refused.png" -crop 877x45+0+902 txt:- 2>/dev/null)
# (the field's tooltip may cover what is under it: the rows above it are compared)
for shot_name in e2e_panel_150_16_scrolled e2e_panel_150_refused; do
  convert "$TARVO_BUILD_DIR/$shot_name.png" -crop 877x300+0+400 +repage "$work/$shot_name-rows.png"
done
check "the scroll stayed: the rows above it unchanged" test "$(compare -metric AE \
  "$work/e2e_panel_150_16_scrolled-rows.png" "$work/e2e_panel_150_refused-rows.png" null: 2>&1)" = 0
key ctrl+a  # the field has the keyboard: emptied, Guardar can save
key BackSpace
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
