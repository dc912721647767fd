#!/usr/bin/env bash
# The settings panel under Wine, used as a player would: open it with a click
# on ⚙, set the tab order with Enter, change the Next hotkey and save, pick a
# character colour, try a bad X, cancel, drag the handle, restart. Asserts on
# the window's rectangle, the configuration file, the log and screen pixels;
# leaves screenshots of the open panel in the build folder. Needs DISPLAY (a
# private Xvfb of 1920 × 1080 from scripts/test) and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1

bar_colour="srgb(50,50,50)"
open_rect="820 623 270 457"
start_bar
# Default position on 1920 × 1080: x = (1920 - 8 × 35) / 2, y = 1080 - 35 - 216.
check "bar at the default position" wait_until 10 rect_is "820 829 95 37"
# Without a tab order the first tab is Kiwi's (the smaller process id): its picture, once drawn.
wait_until 10 'grab && [ "$(pixel 837 847)" != "$bar_colour" ]'
crop "$work/tab0-before.png" 820 830 35 35

# --- open: the 457 high window would run below the screen, so it moves up just enough
click_at 82 18
check "the open panel lies inside the work area" wait_until 10 rect_is "$open_rect"
check "opening was logged" wait_log "Opening settings panel" 10
shot e2e_panel_open

# --- tab order, Enter: saved and applied at once, the panel stays open
click_at 135 72
type_text "Lime, Kiwi"
key Return
check "Enter saved the tab order" wait_until 10 "test \"\$(json 'c[\"rozu_order\"]' 2>/dev/null)\" = '[\"Lime\", \"Kiwi\"]'"
check "the panel stays open after Enter" rect_is "$open_rect"
kiwi_is_second() {
  grab && crop "$work/tab1-after.png" 855 624 35 35 &&
    [ "$(compare -metric AE "$work/tab0-before.png" "$work/tab1-after.png" null: 2>&1)" = 0 ]
}
check "the tabs follow the new order at once (Kiwi's picture is second)" wait_until 10 kiwi_is_second ||
  cp "$work/tab0-before.png" "$work/tab1-after.png" "$TARVO_BUILD_DIR/"

# --- Next hotkey ALT+SHIFT+3, Guardar: saved, reloaded, panel closed, bar back in place
click_at 85 172
key ctrl+a
type_text "ALT+SHIFT+3"
click_at 37 312
check "Guardar closed the panel and the bar is back where it was" wait_until 10 rect_is "820 829 95 37"
check "the file holds ALT+SHIFT+3 for NextWindow" wait_until 10 \
  "test \"\$(json 'c[\"hot_keys\"][0]' 2>/dev/null)\" = '{\"key\": \"3\", \"modifiers\": [\"ALT\", \"SHIFT\"], \"action\": \"NextWindow\"}'"
check "the save asked for a hotkey reload" wait_log 'Hotkeys reloaded successfully\|Failed to reload hotkey' 10
if logged "Hotkeys reloaded successfully"; then
  wait_log 'Registered hotkey key="3"' 10  # the hotkey thread holds the new binding
  send lime foreground '^ok foreground'
  before=$(activations kiwi)
  probe keys alt+shift+3 >/dev/null  # from another process, as a player presses them
  check "ALT+SHIFT+3 switches to the next window" wait_activation kiwi "$before"
  wait_log "Switching window focus action=NextWindow" 10  # its lines follow the activation
  # ALT+SHIFT+1, then ALT+SHIFT+2 (Back, from Lime also Kiwi) as a press that
  # acts: once that one is through, the first one had its chance.
  send lime foreground '^ok foreground'
  before=$(activations kiwi)
  log_mark
  probe keys alt+shift+1 >/dev/null
  probe keys alt+shift+2 >/dev/null
  wait_log "Processing hotkey action action=BackWindow" 10
  wait_activation kiwi "$before"
  check "ALT+SHIFT+1 does nothing any more" \
    test "$(grep -c 'Processing hotkey action' < <(new_log)) $(activations kiwi)" = "1 $((before + 1))"
else
  echo "skip - switching with the new hotkey (no hotkey service in this build)"
fi

# --- a colour for Kiwi (second row now): the dot appears, the file holds it
click_at 82 18
wait_until 10 rect_is "$open_rect"
click_at 100 273
check "the colour is saved in the background" wait_until 10 "test \"\$(json 'c[\"character_colors\"]' 2>/dev/null)\" = '{\"Kiwi\": 3}'"
check "Kiwi's tab shows the yellow dot" wait_until 10 'grab && [ "$(pixel 885 654)" = "srgb(210,190,20)" ]'

# --- letters in X: "X inválido", nothing written
cp "$config" "$work/before-x.json"
log_mark
click_at 38 110
type_text "abc"
click_at 37 312
wait_log "Config validation failed" 10
check "a bad X keeps the panel open" rect_is "$open_rect"
check "a bad X writes nothing" cmp -s "$config" "$work/before-x.json"
check "a bad X is logged" logged "Config validation failed: X inválido"
shot e2e_panel_error

# --- Cancelar discards the texts: reopened, Guardar saves the file's values
click_at 107 312
check "Cancelar closes the panel" wait_until 10 rect_is "820 829 95 37"
click_at 82 18
wait_until 10 rect_is "$open_rect"
click_at 37 312
check "the reopened panel holds the file's texts, so Guardar succeeds" wait_until 10 rect_is "820 829 95 37"
check "the position is still unset" test "$(json '[c["x"], c["y"]]')" = "[null, null]"

# --- drag the handle: the window follows, releasing saves the bar's position
click_at 82 18
wait_until 10 rect_is "$open_rect"
bar_origin
xdotool mousemove $((ox + 40)) $((oy + 131)) mousedown 1
wait_until 10 probe moving TarvoRozuWindow  # the system's move loop has the pointer
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((ox + 40 - 30 * step)) $((oy + 131 - 20 * step))
  wait_until 10 rect_is "$((ox - 30 * step)) $((oy - 20 * step)) 270 457"
done
xdotool mouseup 1
check "releasing the handle saves the position and closes the panel" wait_until 10 rect_is "520 423 95 37"
check "the file holds the dragged position" wait_until 10 'test "$(json "[c[\"x\"], c[\"y\"]]")" = "[520, 423]"'

# --- restart: everything as saved
stop_bar
check "closing ends with status 0" test $? = 0
log_mark
start_bar
check "the bar opens at the saved position" wait_until 10 rect_is "520 423 95 37"
wait_log "First frame presented" 10
click_at 82 18
check "there the open panel fits without moving" wait_until 10 rect_is "520 423 270 457"
shot e2e_panel_restarted
check "the saved settings survived" test "$(json '[c["rozu_order"], c["hot_keys"][0]["key"], c["character_colors"]]')" = '[["Lime", "Kiwi"], "3", {"Kiwi": 3}]'
stop_bar

checks_done e2e
