#!/usr/bin/env bash
# Mouse buttons and F13 as hotkeys under Wine, with the X server's own side
# buttons (8 and 9, which Wine hands the low-level mouse hook as X buttons 1
# and 2): a bound side button switches and the client in front never sees
# that press; an unbound side button and every left click reach the client;
# CTRL with a side button works as a character's key; F13 works; and in the
# panel, CTRL+SHIFT+N pressed in the Next field is written there, saved with
# Enter and works at once. Needs
# DISPLAY (a private Xvfb from scripts/test) and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Mint options='"character_hotkeys": {"Mint": "CTRL+MOUSE4"},
  "extra_hotkeys": [{"keys": "MOUSE5", "action": "NextWindow"}, {"keys": "F13", "action": "BackWindow"}]'

for name in kiwi lime mint; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done
send kiwi foreground '^ok foreground'
start_bar
check "no option was turned off" no_log "Config option ignored"
check "the side button's binding is registered" wait_log 'Registered hotkey key="MOUSE5"' 20
wait_log "First frame presented" 10

# The pointer over the middle of Kiwi's window (its X window, by its title).
over_client() {
  local id
  id=$(xdotool search --name "^Kiwi - Warden" | head -n1)
  [ -n "$id" ] && eval "$(xdotool getwindowgeometry --shell "$id")" && xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
}
# How many presses of a button the clients saw: the one named, or all ("all").
buttons_seen() {
  if [ "$1" = all ]; then cat "$work"/{kiwi,lime,mint}.out | grep -c "^button $2"; else grep -c "^button $2" "$work/$1.out"; fi
}

# 1. A bound side button switches; the client in front never sees it.
over_client
before=$(activations lime)
seen=$(buttons_seen all x2)
xdotool click 9
check "MOUSE5 switches Kiwi to Lime" wait_activation lime "$before"
sleep 0.3
check "no client saw the bound button" test "$(buttons_seen all x2)" = "$seen"

# 2. An unbound side button and left clicks reach the client under the pointer.
send kiwi foreground '^ok foreground'
over_client
seen=$(buttons_seen all x1)
xdotool click 8
check "MOUSE4 alone, unbound, reaches the client" wait_until 5 '[ "$(buttons_seen all x1)" -gt "$seen" ]'
seen=$(buttons_seen all left)
xdotool click 1
check "a left click reaches the client" wait_until 5 '[ "$(buttons_seen all left)" -gt "$seen" ]'

# 3. CTRL with a side button: Mint's key (from Kiwi: the left click may have
# brought the client under the pointer forward).
send kiwi foreground '^ok foreground'
before=$(activations mint)
xdotool keydown ctrl click 8 keyup ctrl
check "CTRL+MOUSE4 brings Mint forward" wait_activation mint "$before"

# 4. F13 (an extra key): Back from Mint to Lime.
before=$(activations lime)
probe keys f13 >/dev/null
check "F13 goes back from Mint to Lime" wait_activation lime "$before"

# 5. In the panel: CTRL+SHIFT+N pressed in the Next field is written there,
# and Enter saves it; back in a client the new key switches at once.
click_at 117 18
wait_until 10 rect_is "820 623 270 457"
click_at 85 172
check "the keys pause while the Next field has the keyboard" wait_log "Hotkeys paused while a hotkey field" 10
key ctrl+shift+n
key Return
check "CTRL+SHIFT+N pressed in the Next field is saved" wait_until 10 \
  "test \"\$(json 'c[\"hot_keys\"][0]' 2>/dev/null)\" = '{\"key\": \"N\", \"modifiers\": [\"CTRL\", \"SHIFT\"], \"action\": \"NextWindow\"}'"
check "the save registered it" wait_log 'Registered hotkey key="N"' 10
send kiwi foreground '^ok foreground'
check "back in a client the keys return" wait_log "Hotkeys back after a hotkey field" 10
before=$(activations lime)
probe keys ctrl+shift+n >/dev/null
check "CTRL+SHIFT+N switches Kiwi to Lime" wait_activation lime "$before"
xdotool key Escape  # the panel may keep the keyboard: Esc closes it

stop_bar
check "the bar ends with status 0" test $? = 0
checks_done e2e
