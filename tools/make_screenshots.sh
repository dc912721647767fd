#!/usr/bin/env bash
# The README's pictures: the bar with three test game clients, and the bar
# with its settings panel open, run under Wine on a private virtual display
# and written to docs/bar.png and docs/panel.png (enlarged twice, so that the
# class pictures can be seen). Commit the PNG files it writes.
#   tools/make_screenshots.sh
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
. scripts/lib.sh

scripts/setup >/dev/null || exit 1
tarvo_build windows --target tarvo_rozu fake_client win_probe >/dev/null || { echo "build failed"; exit 1; }

B="$root/build/windows"
export WINEPREFIX="$B/wineprefix" WINEDEBUG=-all
run() { "$root/cmake/wine-run.sh" "$@"; }

tarvo_start_display || exit 1
work=$(mktemp -d)
pids=()
local_app="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Local/tarvo_rozu"
config="$local_app/config.json"
finish() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  if [ -f "$work/config.saved" ]; then cp "$work/config.saved" "$config"; else rm -f "$config"; fi
  tarvo_stop_wine "$WINEPREFIX"
  tarvo_stop_display
  rm -rf "$work"
}
trap finish EXIT
run "$B/win_probe.exe" wait NoSuchWindowClass 0 >/dev/null 2>&1  # creates the prefix once if needed
mkdir -p "$local_app/logs"
[ -f "$config" ] && cp "$config" "$work/config.saved"
cat >"$config" <<'JSON'
{
  "hot_keys": [
    {"key": "1", "modifiers": ["ALT", "SHIFT"], "action": "NextWindow"},
    {"key": "2", "modifiers": ["ALT", "SHIFT"], "action": "BackWindow"},
    {"key": "C", "modifiers": ["ALT", "SHIFT"], "action": "Exit"}
  ],
  "rozu_order": ["Kiwi", "Lime", "Pear"],
  "accounts": 3,
  "x": 200,
  "y": 200,
  "character_colors": {"Kiwi": 3, "Pear": 7}
}
JSON

n=0
for title in "Kiwi - Warden - 3.1.2.5 - Release" "Lime - Emberwitch - 3.1.2.5 - Release" "Pear - Alchemist - 3.1.2.5 - Release"; do
  n=$((n + 1))
  mkfifo "$work/in$n"
  run "$B/Tarvo.exe" "$title" <"$work/in$n" >"$work/out$n" 2>/dev/null &
  pids+=($!)
  exec {fd}>"$work/in$n"
done
for _ in $(seq 1 400); do
  [ "$(cat "$work"/out* 2>/dev/null | grep -c '^ready')" -ge 3 ] && break
  sleep 0.05
done
echo foreground >&"$fd"  # the last client is in front: its tab is the active one

log="$local_app/logs/tarvo_rozu.log.$(date -u +%Y-%m-%d)"
touch "$log"
log_start=$(($(wc -l <"$log") + 1))
run "$B/tarvo_rozu.exe" &
pids+=($!)
run "$B/win_probe.exe" wait TarvoRozuWindow 20000 >/dev/null 2>&1

rect() { run "$B/win_probe.exe" rect TarvoRozuWindow 2>/dev/null | tr -d '\r'; }
# shoot NAME: the bar's window, enlarged twice.
shoot() {
  local x y w h
  read -r x y w h <<<"$(rect)"
  import -window root "$work/screen.png" 2>/dev/null
  convert "$work/screen.png" -crop "${w}x${h}+${x}+${y}" +repage -scale 200% "docs/$1.png"
  echo "docs/$1.png: the window at $x,$y, $w x $h"
}
# until_height OP VALUE: waits up to 10 s for the window's height to compare so.
until_height() {
  local h
  for _ in $(seq 1 100); do
    h=$(rect | cut -d' ' -f4)
    [ -n "$h" ] && [ "$h" "$1" "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

mkdir -p docs
until_height -gt 0 || { echo "the bar did not appear"; exit 1; }
# Three tabs, drawn: the log says so once the registry holds three windows.
for _ in $(seq 1 100); do tail -n +"$log_start" "$log" | grep -q 'Total: 3' && break; sleep 0.1; done
sleep 0.5  # the frame after the last tab
shoot bar

read -r x y w h <<<"$(rect)"
closed=$h
xdotool mousemove $((x + w - 13)) $((y + h / 2)) click 1  # ⚙, the last button of the bar
until_height -gt "$closed" || { echo "the settings panel did not open"; exit 1; }
sleep 0.5  # the panel's first frame
shoot panel
