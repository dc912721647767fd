#!/usr/bin/env bash
# The notification-area icon under Wine (none with "tray_icon": false), driven
# as a player does: Wine's own tray window (a small window at the top left of
# a bare X display) shows the icon, xdotool clicks it and picks the menu's
# items with the keyboard. A bar
# hidden by its key (CTRL+F12) and shown by a second start hides at the next
# press; a left click and "Mostrar/ocultar barra" bring back a bar hidden by
# the key; "Iniciar con Windows" writes the Run value (a value left by a
# moved program is put right) and removes it, read back with reg query;
# "Salir" ends the program with status 0 and the log's last line, as the
# session's end does.
# Needs DISPLAY (a private Xvfb from scripts/test) and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin --bare-tray
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'
run reg delete "$run_key" /v 'Tarvo Zozu' /f >/dev/null 2>&1
at_exit 'run reg delete "$run_key" /v "Tarvo Zozu" /f >/dev/null 2>&1'

# With "tray_icon": false there is no icon. The session's end (wineboot -e
# sends WM_ENDSESSION) ends the program as the Exit key does.
write_config order=Kiwi options='"toggle_bar_hotkey": "CTRL+F12", "tray_icon": false'
start_bar
wait_log "First frame presented" 10
check "with tray_icon off no icon is added" no_log "Notification-area icon added"
run wineboot -e >/dev/null 2>&1
check "the session's end ends the program" wait_until 10 '! kill -0 "$bar"'
status=0
wait "$bar" || status=$?
check "with status 0" test "$status" = 0
check "and its line in the log" logged "The session ends"

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
send kiwi foreground '^ok foreground'
write_config order=Kiwi options='"toggle_bar_hotkey": "CTRL+F12"'
log_mark
start_bar
wait_log "First frame presented" 10

shown() { probe wait TarvoRozuWindow 0 >/dev/null 2>&1; }
hidden() { ! shown; }
tray_origin() {  # sets tx and ty: Wine's tray window
  read -r tx ty < <(xwininfo -root -tree | sed -n 's/.*"Wine System Tray".* [0-9]*x[0-9]*+\([0-9-]*\)+\([0-9-]*\) .*/\1 \2/p' | head -n1)
  [ -n "${tx:-}" ]
}
icon_click() { xdotool mousemove $((tx + 10)) $((ty + 10)) click "$1"; }  # the first icon's cell
# choose KEYS...: opens the icon's menu and picks an item with these keys
# (Down from the top, Up from "Salir" at the bottom), then Return.
choose() {
  log_mark
  icon_click 3
  wait_log "Notification-area menu opened" 10 || return 1
  for k in "$@"; do xdotool key "$k"; done
  xdotool key Return
}
run_value() { run reg query "$run_key" /v 'Tarvo Zozu' 2>/dev/null | tr -d '\r' | sed -n 's/.*REG_SZ *//p'; }

check "the icon was added" wait_log "Notification-area icon added" 10
check "Wine shows it in its tray window" tray_origin
grab
icon_pixel=$(pixel $((tx + 10)) $((ty + 10)))
check "its tooltip counts the client" wait_log "Notification-area tooltip updated clients=1" 10

# Hidden by the key, shown by a second start: the next press hides it.
probe keys ctrl+f12 >/dev/null
check "CTRL+F12 hides the bar" wait_until 10 hidden
log_mark
run "$TARVO_EXE" >/dev/null 2>&1
check "a second start shows the bar" wait_until 10 shown
check "and logged it" wait_log "Bar shown for a second start" 10
probe keys ctrl+f12 >/dev/null
check "the next press of CTRL+F12 hides it" wait_until 10 hidden

# A left click, and the menu's "Mostrar/ocultar barra", bring it back.
icon_click 1
check "a left click on the icon shows the bar hidden by the key" wait_until 10 shown
probe keys ctrl+f12 >/dev/null
check "and the key hides it at the next press" wait_until 10 hidden
check "Mostrar/ocultar barra is chosen" choose Down
check "it brings back the bar hidden by the key" wait_until 10 shown
check "chosen again it hides the bar" choose Down
check "hidden" wait_until 10 hidden
probe keys ctrl+f12 >/dev/null
check "and the key brings it back" wait_until 10 shown

# "Ajustes…" opens the panel, even from a bar hidden by the key.
probe keys ctrl+f12 >/dev/null
check "hidden by the key again" wait_until 10 hidden
check "Ajustes… is chosen" choose Down Down
check "the panel opens" wait_log "Opening settings panel" 10
check "on a bar shown again" wait_until 10 shown
click_at 4 44  # the panel's margin: the keyboard goes to the window under the pointer
key_away Escape
check "Esc closes it" wait_log "Closing settings panel" 10

# "Iniciar con Windows": the Run value, read back with reg query.
exe_windows=$(run winepath -w "$TARVO_EXE" 2>/dev/null | tr -d '\r')
check "Iniciar con Windows is chosen" choose Up Up
check "the program says it starts with Windows" wait_log "The program starts with Windows" 10
check "the Run value holds the program's quoted path" test "$(run_value)" = "\"$exe_windows\""
check "chosen again" choose Up Up
check "the menu showed it checked" logged "Notification-area menu opened starts_with_windows=true"
check "the program says it no longer starts" wait_log "The program no longer starts with Windows" 10
check "the Run value is gone" test -z "$(run_value)"
run reg add "$run_key" /v 'Tarvo Zozu' /t REG_SZ /d '"C:\Old folder\tarvo_rozu.exe"' /f >/dev/null 2>&1
check "a value left by a moved program" choose Up Up
check "reads unchecked" logged "Notification-area menu opened starts_with_windows=false"
check "and turned on, names the program where it is now" \
  wait_until 10 '[ "$(run_value)" = "\"$exe_windows\"" ]'
check "nothing of it went to config.json" wait_until 1 '! grep -q -i -e windows -e "\"run" "$config"'

# "Salir": status 0, the log's last lines kept, the icon gone.
check "Salir is chosen" choose Up
check "the program ends" wait_until 10 '! kill -0 "$bar"'
status=0
wait "$bar" || status=$?
check "with status 0" test "$status" = 0
check "its last line reached the log" logged "Exit chosen in the notification-area menu"
icon_gone() { grab && { ! tray_origin || [ "$(pixel $((tx + 10)) $((ty + 10)))" != "$icon_pixel" ]; }; }
check "the icon left Wine's tray" wait_until 5 icon_gone
checks_done "e2e tray"
