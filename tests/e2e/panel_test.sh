#!/usr/bin/env bash
# The settings panel under Wine, used as a player would: open it with a click
# on ⚙, set the tab order with Enter, change the Next hotkey and save, save a
# key that another program holds, pick a character colour, try a bad X,
# cancel, drag the handle, restart while the key is still held, restart with
# a key the program does not know and save it back. Asserts on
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

# --- a key another program holds: the save keeps it in the file, the field
# turns red with the reason and the panel says which key is not active; once
# the other program lets go, Guardar again makes it active
size_is() { last_rect=$(bar_rect); [ "${last_rect#* * }" = "$1" ]; }  # size_is "WIDTH HEIGHT"
# has_colour SHOT HEX: a pixel of that colour in a shot of the build folder
has_colour() { [ -n "$(first_pixel "$TARVO_BUILD_DIR/$1.png" "$2")" ]; }
# click_colour SHOT HEX...: a click a few pixels inside the first pixel of one
# of these colours in a shot of the window
click_colour() {
  local shot_file=$TARVO_BUILD_DIR/$1.png at x y
  shift
  at=$(first_pixel "$shot_file" "$@")
  [ -n "$at" ] || return 1
  read -r x y <<<"$at"
  click_at $((x + 6)) $((y + 6))
}
"${TARVO_WINE_RUN:-wine}" "$TARVO_PROBE" hold alt+shift+4 >"$work/hold.out" 2>/dev/null &  # its own PID, to end it
holder=$!
pids+=("$holder")
check "another program holds ALT+SHIFT+4" wait_for "$work/hold.out" '^held' 10
log_mark
click_at 82 18
wait_until 10 rect_is "$open_rect"
click_at 85 172
key ctrl+a
type_text "ALT+SHIFT+4"
click_at 37 312
check "the save names the key that is not active, and why" \
  wait_log 'Hotkey not active key="ALT+SHIFT+4" reason=held_by_other' 10
check "the panel stays open, taller by its notice and the field's line" wait_until 10 size_is "270 505"
check "the file keeps the player's key" test "$(json 'c["hot_keys"][0]["key"]')" = '"4"'
shot e2e_panel_refused
check "the Next field is red" has_colour e2e_panel_refused DC3C3C
check "no success line for a reload with a refused key" no_log "Hotkeys reloaded successfully"
kill "$holder"
wait "$holder" 2>/dev/null
log_mark
click_colour e2e_panel_refused 2E7D32 43A047  # Guardar (or hovered), wherever the notice moved it
check "once the other program let go, Guardar makes the key active and closes the panel" \
  wait_until 10 rect_is "820 829 95 37"
check "the key is registered" wait_log 'Registered hotkey key="4"' 10
check "and the reload logged its success" logged "Hotkeys reloaded successfully"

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

# --- restart while another program holds the saved Next key: everything as
# saved, the gear has its red dot and the panel names the key (the icon is
# turned off in the file, for the question below)
stop_bar
check "closing ends with status 0" test $? = 0
python3 -c 'import json, sys; c = json.load(open(sys.argv[1])); c["tray_icon"] = False; json.dump(c, open(sys.argv[1], "w"), indent=2)' "$config"
run reg delete 'HKCU\Software\Microsoft\Windows\CurrentVersion\Run' /v 'Tarvo Zozu' /f >/dev/null 2>&1 || true
"${TARVO_WINE_RUN:-wine}" "$TARVO_PROBE" hold alt+shift+4 >"$work/hold2.out" 2>/dev/null &
holder=$!
pids+=("$holder")
wait_for "$work/hold2.out" '^held' 10
log_mark
start_bar
check "the bar opens at the saved position" wait_until 10 rect_is "520 423 95 37"
wait_log "First frame presented" 10
check "the key held at start is logged" wait_log 'Failed to register hotkey key="4"' 10
wait_log "Hotkey registrations reported" 10
shot e2e_panel_dot
check "the gear carries the red dot" has_colour e2e_panel_dot E62828
click_at 82 18
check "there the open panel fits without moving" wait_until 10 rect_is "520 423 270 505"
shot e2e_panel_restarted
check "the Next field is red" has_colour e2e_panel_restarted DC3C3C
check "the saved settings survived" test "$(json '[c["rozu_order"], c["hot_keys"][0]["key"], c["character_colors"]]')" = '[["Lime", "Kiwi"], "4", {"Kiwi": 3}]'

# --- the Exit field emptied, the icon off: Enter asks in the panel and
# writes nothing; Esc answers "Cancelar" and the panel stays as it was
cp "$config" "$work/before-exitless.json"
log_mark
click_at 75 257
key ctrl+a
key BackSpace
shot e2e_panel_no_exit_key  # the field's placeholder says "(ninguna)"
key Return
check "a save leaving no Exit key and no icon asks first" wait_log "neither an Exit key nor the icon: asking first" 10
shot e2e_panel_question
check "nothing is written until the player answers" cmp -s "$config" "$work/before-exitless.json"
key Escape
check "Esc answers Cancelar" wait_log "Save without an Exit key or the icon cancelled" 10
check "the panel stays open at its size" wait_until 10 rect_is "520 423 270 505"
check "still nothing written" cmp -s "$config" "$work/before-exitless.json"

# --- "Más opciones" holds the icon's and "Iniciar con Windows" check boxes
click_at 45 374
check "Más opciones opens" wait_until 10 '! rect_is "520 423 270 505"'
shot e2e_panel_more_options
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
run_value() { run reg query "$run_key" /v 'Tarvo Zozu' 2>/dev/null | grep -q 'Tarvo Zozu'; }
no_run_value() { ! run_value; }
check "the program does not start with Windows yet" no_run_value
click_at 15 519
check "Iniciar con Windows writes the Run value" wait_until 10 run_value
shot e2e_panel_start_with_windows
check "and its box shows the check mark" has_colour e2e_panel_start_with_windows 43A047
click_at 15 519
check "clicked again, the value goes" wait_until 10 no_run_value

# --- "Salir" (found by its colour) ends the program as the Exit key does: status 0
shot e2e_panel_before_exit
log_mark
read -r sx sy < <(first_pixel "$TARVO_BUILD_DIR/e2e_panel_before_exit.png" 782D2D)
bar_origin
xdotool mousemove $((ox + sx + 6)) $((oy + sy + 6)) click 1
status=running
if wait_until 10 '! kill -0 "$bar" 2>/dev/null'; then
  status=0
  wait "$bar" || status=$?
fi
check "Salir ends the program with status 0" test "$status" = 0
check "its lines reach the log" logged "Exit requested from the settings panel"
kill "$holder"
wait "$holder" 2>/dev/null

# --- a key the program does not know ("Accounts" for "accounts"): logged with
# its line and the key it resembles, the gear's dot and the panel's first line;
# Guardar keeps it where it was
sed -i 's/^  "accounts": /  "Accounts": 3,\n&/' "$config"
unknown_line=$(grep -n '^  "Accounts": 3,$' "$config" | cut -d: -f1)
log_mark
start_bar
check "the unknown key is logged with its line, column and the known key it resembles" wait_log \
  "Config key unknown, ignored and kept: \"Accounts\" at line $unknown_line, column 3: did you mean \"accounts\"?" 10
wait_log "First frame presented" 10
shot e2e_panel_unknown_dot
check "the gear carries the red dot" has_colour e2e_panel_unknown_dot E62828
click_at 82 18
wait_until 10 '! rect_is "520 423 95 37"'
shot e2e_panel_unknown_key
# red text under the bar: strong red, lesser and equal green and blue (antialiased)
check "the panel's first line is red" grep -q ' #[A-F][0-9A-F][4-6][0-9A-F][4-6][0-9A-F] ' \
  < <(convert "$TARVO_BUILD_DIR/e2e_panel_unknown_key.png" -crop 270x34+0+37 txt:- 2>/dev/null)
click_colour e2e_panel_unknown_key 2E7D32 43A047
check "Guardar closes the panel" wait_until 10 rect_is "520 423 95 37"
check "the save kept the unknown key with its value, just before the key it resembles" \
  test "$(json '[c["Accounts"], list(c).index("Accounts") + 1 == list(c).index("accounts")]')" = "[3, true]"
stop_bar

checks_done e2e
