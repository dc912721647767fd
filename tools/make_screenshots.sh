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
export TARVO_EXE="$B/tarvo_rozu.exe" TARVO_FAKE_CLIENT="$B/Tarvo.exe" TARVO_PROBE="$B/win_probe.exe" \
  TARVO_BUILD_DIR="$B" TARVO_WINE_RUN="$root/cmake/wine-run.sh"
. tests/wine_harness.sh
harness_begin --own-display
write_config order=Kiwi,Lime,Pear accounts=3 x=200 y=200 colors='{"Kiwi": 3, "Pear": 7}'

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Emberwitch - 3.1.2.5 - Release" || exit 1
start_client pear "Pear - Alchemist - 3.1.2.5 - Release" || exit 1
send pear foreground '^ok foreground'  # the last client is in front: its tab is the active one

start_bar || { echo "the bar did not appear"; exit 1; }

# picture NAME: the bar's window once it holds still, enlarged twice.
picture() {
  shot "readme_$1"
  convert "$B/readme_$1.png" -scale 200% "docs/$1.png"
  echo "docs/$1.png: the window at $(bar_rect)"
}

mkdir -p docs
# Three tabs, drawn: the log says so once the registry holds three windows.
wait_log 'Total: 3' 10
wait_log "First frame presented" 10
picture bar

read -r x y w h < <(bar_rect)
xdotool mousemove $((x + w - 13)) $((y + h / 2)) click 1  # ⚙, the last button of the bar
wait_until 10 '[ "$(bar_rect | cut -d" " -f4)" -gt "$h" ]' || { echo "the settings panel did not open"; exit 1; }
picture panel
