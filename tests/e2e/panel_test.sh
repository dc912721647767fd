#!/usr/bin/env bash
# The settings panel under Wine, used as a player would: open it with a click
# on ⚙, set the tab order with Enter, change the Next hotkey and save, pick a
# character colour, try a bad X, cancel, drag the handle, restart. Asserts on
# the window's rectangle, the configuration file, the log and screen pixels;
# leaves screenshots of the open panel in the build folder. Needs DISPLAY (a
# private Xvfb of 1920 × 1080 from scripts/test) and the paths ctest passes.
. "$(dirname "$0")/lib.sh"

cat >"$config" <<'JSON'
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": [],
  "accounts": 8,
  "x": null,
  "y": null
}
JSON

log_start=$(($(wc -l <"$log_file") + 1))
new_log() { tail -n +"$log_start" "$log_file"; }
logged() { new_log | grep -qF -- "$1"; }

# wait_until SECONDS command args... | wait_until SECONDS 'shell text' (one
# argument: evaluated again on every try, so $(...) inside it is read anew)
wait_until() {
  local limit=$(($1 * 20)); shift
  local n=0
  try() { if [ $# -eq 1 ]; then eval "$1"; else "$@"; fi; }
  until try "$@"; do
    sleep 0.05; n=$((n + 1)); [ $n -ge $limit ] && return 1
  done
  return 0
}
rect() { run "$TARVO_PROBE" rect TarvoRozuWindow 2>/dev/null | tr -d '\r'; }
rect_is() { last_rect=$(rect); [ "$last_rect" = "$1" ]; }
origin() { read -r ox oy _ < <(rect); }
# A click at a point of the window (logical pixels at 100 %).
click_at() {
  origin
  xdotool mousemove $((ox + $1)) $((oy + $2)) click 1
  sleep 0.4
}
# A key held for a moment, so that its press and release reach the UI apart.
press() {
  xdotool keydown "$1"; sleep 0.15; xdotool keyup "$1"; sleep 0.3
}
type_text() { xdotool type --delay 60 "$1"; sleep 0.3; }
json() { python3 -c "import json,sys; c=json.load(open(sys.argv[1])); print(json.dumps($1))" "$config"; }
shot() {  # shot NAME: the window's rectangle, saved in the build folder
  local r; r=$(rect)
  read -r x y w h <<<"$r"
  import -window root "$work/root.png" 2>/dev/null
  convert "$work/root.png" -crop "${w}x${h}+${x}+${y}" +repage "$TARVO_BUILD_DIR/$1.png" 2>/dev/null
}
pixel() { convert "$work/root.png" -format "%[pixel:p{$1,$2}]" info: 2>/dev/null; }

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release"
wait_for "$work/kiwi.out" '^ready' 20 || { echo "FAIL - client did not start"; exit 1; }
start_client lime "Lime - Fletcher - 3.1.2.5 - Release"
wait_for "$work/lime.out" '^ready' 20 || { echo "FAIL - client did not start"; exit 1; }
kiwi_pid=$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/kiwi.out")
lime_pid=$(sed -n 's/^ready pid=\([0-9]*\).*/\1/p' "$work/lime.out")

start_bar() {
  TARVO_ROZU_LOG=debug run "$TARVO_EXE" >/dev/null 2>&1 &
  bar=$!
  run "$TARVO_PROBE" wait TarvoRozuWindow 20000 >/dev/null 2>&1
}
start_bar
# Default position on 1920 × 1080: x = (1920 - 8 × 35) / 2, y = 1080 - 35 - 216.
check "bar at the default position" wait_until 10 rect_is "820 829 95 37"
wait_until 10 logged "First frame presented"
sleep 1
import -window root "$work/root.png" 2>/dev/null
convert "$work/root.png" -crop 35x35+820+830 +repage "$work/tab0-before.png"

# --- open: the 457 high window would run below the screen, so it moves up just enough
click_at 82 18
check "the open panel lies inside the work area" wait_until 10 rect_is "820 623 270 457"
check "opening was logged" logged "Opening settings panel"
sleep 0.5
shot e2e_panel_open

# --- tab order, Enter: saved and applied at once, the panel stays open
click_at 135 72
type_text "Lime, Kiwi"
press Return
check "Enter saved the tab order" wait_until 10 "test \"\$(json 'c[\"rozu_order\"]' 2>/dev/null)\" = '[\"Lime\", \"Kiwi\"]'"
check "the panel stays open after Enter" rect_is "820 623 270 457"
kiwi_is_second() {
  import -window root "$work/root.png" 2>/dev/null
  convert "$work/root.png" -crop 35x35+855+624 +repage "$work/tab1-after.png"
  [ "$(compare -metric AE "$work/tab0-before.png" "$work/tab1-after.png" null: 2>&1)" = 0 ]
}
check "the tabs follow the new order at once (Kiwi's picture is second)" wait_until 5 kiwi_is_second ||
  cp "$work/tab0-before.png" "$work/tab1-after.png" "$TARVO_BUILD_DIR/"

# --- Next hotkey ALT+SHIFT+3, Guardar: saved, reloaded, panel closed, bar back in place
click_at 85 172
xdotool keydown ctrl+a; sleep 0.15; xdotool keyup ctrl+a; sleep 0.2
type_text "ALT+SHIFT+3"
click_at 37 312
check "Guardar closed the panel and the bar is back where it was" wait_until 10 rect_is "820 829 95 37"
check "the file holds ALT+SHIFT+3 for NextWindow" \
  test "$(json 'c["hot_keys"][0]' 2>/dev/null)" = '{"key": "3", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"}'
check "the save asked for a hotkey reload" bash -c "tail -n +$log_start '$log_file' | grep -qE 'Hotkeys reloaded successfully|Failed to reload hotkey'"
if logged "Hotkeys reloaded successfully"; then
  activations() { grep -c '^activated' "$1" 2>/dev/null; }
  echo foreground >&"$fd_lime"; sleep 0.5
  before=$(activations "$work/kiwi.out")
  run "$TARVO_PROBE" keys alt+shift+3 >/dev/null 2>&1  # from another process, as a player presses them
  check "ALT+SHIFT+3 switches to the next window" wait_until 5 '[ "$(activations "$work/kiwi.out")" -gt "$before" ]'
  echo foreground >&"$fd_lime"; sleep 0.5
  before=$(activations "$work/kiwi.out")
  run "$TARVO_PROBE" keys alt+shift+1 >/dev/null 2>&1; sleep 1
  check "ALT+SHIFT+1 does nothing any more" test "$(activations "$work/kiwi.out")" = "$before"
else
  echo "skip - switching with the new hotkey (no hotkey service in this build)"
fi

# --- a colour for Kiwi (second row now): the dot appears, the file holds it
click_at 82 18
wait_until 10 rect_is "820 623 270 457"
click_at 100 273
check "the colour is saved in the background" wait_until 10 "test \"\$(json 'c[\"character_colors\"]' 2>/dev/null)\" = '{\"Kiwi\": 3}'"
sleep 0.5
import -window root "$work/root.png" 2>/dev/null
check "Kiwi's tab shows the yellow dot" test "$(pixel 885 654)" = "srgb(210,190,20)"

# --- letters in X: "X inválido", nothing written
cp "$config" "$work/before-x.json"
click_at 38 110
type_text "abc"
click_at 37 312
sleep 0.5
check "a bad X keeps the panel open" rect_is "820 623 270 457"
check "a bad X writes nothing" cmp -s "$config" "$work/before-x.json"
check "a bad X is logged" logged "Config validation failed: X inválido"
shot e2e_panel_error

# --- Cancelar discards the texts: reopened, Guardar saves the file's values
click_at 107 312
check "Cancelar closes the panel" wait_until 10 rect_is "820 829 95 37"
click_at 82 18
wait_until 10 rect_is "820 623 270 457"
click_at 37 312
check "the reopened panel holds the file's texts, so Guardar succeeds" wait_until 10 rect_is "820 829 95 37"
check "the position is still unset" test "$(json '[c["x"], c["y"]]')" = "[null, null]"

# --- drag the handle: the window follows, releasing saves the bar's position
click_at 82 18
wait_until 10 rect_is "820 623 270 457"
origin
xdotool mousemove $((ox + 40)) $((oy + 131)) mousedown 1
sleep 0.3
for step in 1 2 3 4 5 6 7 8 9 10; do
  xdotool mousemove $((ox + 40 - 30 * step)) $((oy + 131 - 20 * step)); sleep 0.05
done
sleep 0.3
xdotool mouseup 1
check "releasing the handle saves the position and closes the panel" wait_until 10 rect_is "520 423 95 37"
check "the file holds the dragged position" test "$(json '[c["x"], c["y"]]')" = "[520, 423]"

# --- restart: everything as saved
run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
wait "$bar"
check "closing ends with status 0" test $? = 0
start_bar
check "the bar opens at the saved position" wait_until 10 rect_is "520 423 95 37"
sleep 1
click_at 82 18
check "there the open panel fits without moving" wait_until 10 rect_is "520 423 270 457"
sleep 0.5
shot e2e_panel_restarted
check "the saved settings survived" test "$(json '[c["rozu_order"], c["hot_keys"][0]["key"], c["character_colors"]]')" = '[["Lime", "Kiwi"], "3", {"Kiwi": 3}]'
run "$TARVO_PROBE" close TarvoRozuWindow >/dev/null 2>&1
wait "$bar"

echo
echo "e2e: $failures failed"
[ "$failures" -eq 0 ]
