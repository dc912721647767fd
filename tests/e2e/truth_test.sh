#!/usr/bin/env bash
# What the bar shows is true, under Wine with three game clients and another
# program: exactly one lit tab, the right one, right after the start and after
# every switch (tab clicks, hotkeys, clients coming forward by themselves,
# another program in front); a key typed twice among the three hotkeys refused
# with the file untouched; Esc closing the panel; a typed position applied at
# once; a second copy showing the running bar without taking the focus; a
# broken config.json told on screen until the next save. Screenshots in the
# build folder: e2e_truth_lit.png, e2e_truth_notice.png. Needs DISPLAY (a
# private Xvfb of 1920 × 1080 from scripts/test) and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Mint

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client mint "Mint - Alchemist - 3.1.2.5 - Release" || exit 1
mkdir -p "$work/other"
cp "$TARVO_FAKE_CLIENT" "$work/other/Notes.exe"
start_client other "Bloc de notas" "$work/other/Notes.exe" || exit 1

# The lit tab's top edge is white: the tab indexes whose top middle is, on
# the screen now ("0 " for the first tab alone).
lit_tabs() {
  local tabs=$1 i out=
  grab || return 1
  bar_origin
  for ((i = 0; i < tabs; i++)); do
    [ "$(pixel $((ox + 35 * i + 17)) $((oy + 2)))" = "srgb(255,255,255)" ] && out+="$i "
  done
  echo "$out"
}
lit_is() { [ "$(lit_tabs "$1")" = "$2" ]; }  # lit_is TABS "INDEX "
# click_guardar SHOT: Guardar found by its green in a fresh picture of the
# window (saved as SHOT.png in the build folder), then clicked.
click_guardar() {
  local at gx gy
  shot "$1"
  at=$(first_pixel "$TARVO_BUILD_DIR/$1.png" 2E7D32)
  [ -n "$at" ] || return 1
  read -r gx gy <<<"$at"
  click_at $((gx + 5)) $((gy + 5))
}
index_of() { case $1 in kiwi) echo 0 ;; lime) echo 1 ;; mint) echo 2 ;; pear) echo 3 ;; esac; }

# --- at start: the client in front is lit at once
send lime foreground '^ok foreground'
start_bar
check "three tabs, not one for the other program" wait_until 10 rect_is "820 829 130 37"
check "at start only Lime's tab, the client in front, is lit" wait_until 10 lit_is 3 "1 "

# --- a tab click: only the clicked client's tab
before=$(activations kiwi)
click_at 17 18
wait_activation kiwi "$before"
check "after a click on Kiwi's tab only Kiwi's is lit" wait_until 10 lit_is 3 "0 "
shot e2e_truth_lit

# --- hotkeys, six Next and Back presses: always the client switched to
expected=kiwi
ok=1
for combo in alt+shift+1 alt+shift+1 alt+shift+1 alt+shift+2 alt+shift+2 alt+shift+1; do
  case "$expected:$combo" in
    kiwi:alt+shift+1) next=lime ;; lime:alt+shift+1) next=mint ;; mint:alt+shift+1) next=kiwi ;;
    kiwi:alt+shift+2) next=mint ;; lime:alt+shift+2) next=kiwi ;; mint:alt+shift+2) next=lime ;;
  esac
  before=$(activations "$next")
  probe keys "$combo" >/dev/null
  wait_activation "$next" "$before" && wait_until 10 lit_is 3 "$(index_of "$next") " || { ok=0; echo "# $combo to $next: lit '$(lit_tabs 3)'"; }
  expected=$next
done
check "after every hotkey switch only the new client's tab is lit" test "$ok" = 1

# --- clients coming forward by themselves, and another program in front
send mint foreground '^ok foreground'
check "a client that comes forward by itself is the one lit" wait_until 10 lit_is 3 "2 "
send other foreground '^ok foreground'
sleep 0.5
check "with another program in front the last client stays lit" wait_until 10 lit_is 3 "2 "
send kiwi foreground '^ok foreground'
check "back from the other program, the client in front is lit" wait_until 10 lit_is 3 "0 "

# --- the panel: a key used twice among the three hotkeys is refused
click_at 117 18
wait_until 10 rect_is "820 623 270 457"
cp "$config" "$work/before.json"
log_mark
click_at 85 172
key ctrl+a
type_text "ALT+SHIFT+2"
key Return
check "ALT+SHIFT+2 for Next is refused as a repeat" \
  wait_log 'Config validation failed: Hotkey repetida ALT+SHIFT+2' 10
check "the refused key leaves the file untouched" cmp -s "$config" "$work/before.json"

# --- Esc does what Cancelar does
key_away Escape
check "Esc closes the panel" wait_until 10 rect_is "820 829 130 37"
check "Esc logged the panel's closing" wait_log "Closing settings panel" 10

# --- X 300, Y 200 and Guardar: the bar goes there at once
click_at 117 18
wait_until 10 rect_is "820 623 270 457"
click_at 38 110
key ctrl+a
type_text "300"
click_at 102 110
key ctrl+a
type_text "200"
click_guardar e2e_truth_position
check "X 300, Y 200 and Guardar put the bar at (300, 200)" wait_until 10 rect_is "300 200 130 37"
check "the file holds (300, 200)" test "$(json '[c["x"], c["y"]]')" = "[300, 200]"

# --- a second copy shows the running bar, outlined, without taking the focus
send kiwi foreground '^ok foreground'
log_mark
run "$TARVO_EXE" >/dev/null 2>&1
check "the second copy still ends with status 1" test $? = 1
check "the second copy logged the lock failure" logged 'Failed to acquire single instance lock error="Application already running"'
check "the running bar was asked to show itself" wait_log "Bar shown for a second start" 10
outlined() { grab && bar_origin && [ "$(pixel $((ox + 60)) "$oy")" = "srgb(255,214,0)" ]; }
check "the running bar is outlined" wait_until 2 outlined
check "the outline goes after about a second" wait_until 5 '! outlined'
check "the game client kept the focus" send kiwi placement 'foreground=1'
check "the running bar goes on" kill -0 "$bar"

# --- a broken config.json: a red dot on the settings button, a line in the panel
stop_bar
LC_ALL=C ls "$local_app" >"$work/before-backup.txt"
at_exit 'LC_ALL=C comm -13 "$work/before-backup.txt" <(LC_ALL=C ls "$local_app") | grep "^config.json.bak." | while read -r f; do rm -f "$local_app/$f"; done'
printf '{\n  "hot_keys": [,\n' >"$config"
log_mark
start_bar
check "the broken file was backed up" wait_log "Corrupted config backed up to" 10
dot() { grab && bar_origin && [ "$(pixel $((ox + 124)) $((oy + 7)))" = "srgb(230,40,40)" ]; }
check "the settings button carries a red dot" wait_until 10 dot
check "nothing took the focus from the game" send kiwi placement 'foreground=1'
click_at 117 18
wait_until 10 'bar_rect | grep -q " 270 "'
shot e2e_truth_notice
notice_red() {
  convert "$TARVO_BUILD_DIR/e2e_truth_notice.png" -crop 270x40+0+37 +repage \
    -fx "r > 0.85 && g < 0.55 && b < 0.55 ? 1 : 0" -format "%[fx:mean > 0]" info: | grep -q 1
}
check "the panel's first line tells of the damage in red" notice_red
check "a successful save closes the panel" click_guardar e2e_truth_saved
check "... and the panel is closed" wait_until 10 'bar_rect | grep -q " 130 37$"'
check "the dot goes with the save" wait_until 10 '! dot'
stop_bar

checks_done e2e
