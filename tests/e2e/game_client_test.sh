#!/usr/bin/env bash
# What counts as a game client, and a switch the system refuses at first,
# under Wine in the normal mode and in the Windows-like mode (the hooks alone,
# TARVO_ROZU_HOOKS_ONLY=1, with every switch's first SetForegroundWindow
# refused, TARVO_ROZU_REFUSE_FOREGROUND=1). Two clients, a client started as
# TARVO.EXE, and a browser titled like the game (a copy of the test client as
# Browser.exe): the TARVO.EXE client gets its tab and the browser none; the
# browser in front lights no tab and leaves the last client's lit, and Next
# goes on from that client; the refused switch still brings the client, and
# the log names the step of the ladder that did. In the Windows-like mode the
# TARVO.EXE client is also reported as run as administrator
# (TARVO_ROZU_ELEVATED_CLIENTS): its tab alone carries the blue corner, its
# tooltip gets the line about it, and the log warns about it once. Needs
# DISPLAY and the paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Upper

mkdir -p "$work/upper" "$work/browser"
cp "$TARVO_FAKE_CLIENT" "$work/upper/TARVO.EXE"
cp "$TARVO_FAKE_CLIENT" "$work/browser/Browser.exe"
start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client upper "Upper - Alchemist - 3.1.2.5 - Release" "$work/upper/TARVO.EXE" || exit 1
start_client browser "Tarvo - Patch notes 3.1.2.5 - Release - Browser" "$work/browser/Browser.exe" || exit 1

# tabs_showing DX DY COLOUR: the tab indexes ("0 " for the first tab alone)
# whose point DX right of the tab's left edge and DY below the bar's top shows
# COLOUR.
tabs_showing() {
  local i out=
  grab || return 1
  bar_origin
  for ((i = 0; i < 3; i++)); do
    [ "$(pixel $((ox + 35 * i + $1)) $((oy + $2)))" = "$3" ] && out+="$i "
  done
  echo "$out"
}
lit_is() { [ "$(tabs_showing 17 2 'srgb(255,255,255)')" = "$1" ]; }      # the lit tab's top edge is white
elevated_is() { [ "$(tabs_showing 32 4 'srgb(30,110,230)')" = "$1" ]; }  # the elevation mark's blue corner
# The tooltip's window (shown outside the bar): its rectangle, "x y w h".
# A tooltip shows under the bar, across the third tab's middle; a name alone
# is one line of text (19 high with its padding), the elevated client's has
# more lines and is wider than the bar.
tooltip_under_third_tab() {
  local tx ty tw th
  bar_origin
  read -r tx ty tw th < <(probe rect TarvoRozuTooltip) && [ -n "${th:-}" ] &&
    [ "$ty" -ge $((oy + 37)) ] && [ "$tx" -le $((ox + 87)) ] && [ $((tx + tw)) -ge $((ox + 88)) ] &&
    tooltip_lines=$(((th - 8) / 11))
}
tooltip_spans_bar() { tooltip_under_third_tab && [ "$tooltip_lines" -ge 2 ] && [ "$(cut -d' ' -f3 < <(probe rect TarvoRozuTooltip))" -gt 130 ]; }
hover_third_tab() { bar_origin; xdotool mousemove $((ox + 87)) $((oy + 18)); }
warned_elevated() { grep -c "A client runs as administrator" < <(new_log); }

for mode in normal windows_like; do
  log_mark
  if [ "$mode" = normal ]; then
    start_bar TARVO_ROZU_LOG_HOOK_RAW=1
    rung=at_once
  else
    start_bar TARVO_ROZU_LOG_HOOK_RAW=1 TARVO_ROZU_HOOKS_ONLY=1 TARVO_ROZU_REFUSE_FOREGROUND=1 \
      'TARVO_ROZU_ELEVATED_CLIENTS=\upper\'
    rung=after_key
    check "[$mode] the test mode refuses SetForegroundWindow" \
      wait_log "the first SetForegroundWindow calls of each switch are refused refusals=1" 10
  fi
  check "[$mode] the client started as TARVO.EXE gets its tab" wait_log "Stored window in bus: ID $pid_upper " 10
  check "[$mode] three tabs" wait_until 10 'bar_rect | grep -q " 130 37$"'
  if [ "$mode" = normal ]; then
    check "[$mode] no client runs as administrator: no tab has the blue corner" elevated_is ""
  else
    check "[$mode] the test mode reports the TARVO.EXE client as elevated" \
      wait_log "Client integrity level read pid=$pid_upper level=\"high\" elevated=true" 10
    check "[$mode] ... its tab alone has the blue corner" wait_until 10 elevated_is "2 "
  fi
  check "[$mode] the browser titled like the game gets none" no_log "Stored window in bus: ID $pid_browser "

  send kiwi foreground '^ok foreground'
  check "[$mode] Kiwi in front is lit" wait_until 10 lit_is "0 "
  send browser foreground '^ok foreground'
  check "[$mode] the browser in front is taken for another program" \
    wait_log "reason=\"foreground_not_tarvo_process\" pid=$pid_browser " 10
  check "[$mode] ... which lights no tab and leaves Kiwi's lit" wait_until 10 lit_is "0 "
  check "[$mode] ... and changes no focus" no_log "Focus changed: .* -> $pid_browser\$"

  before=$(activations lime)
  probe keys alt+shift+1 >/dev/null
  check "[$mode] Next from the browser goes on from Kiwi to Lime" wait_activation lime "$before"
  check "[$mode] ... whose tab is lit" wait_until 10 lit_is "1 "
  check "[$mode] ... and the log names the rung: $rung" wait_log "Switch carried out pid=$pid_lime rung=\"$rung\"" 10
  if [ "$mode" = windows_like ]; then
    check "[$mode] the first SetForegroundWindow was refused" logged "SetForegroundWindow refused by the test mode"
  fi

  send upper foreground '^ok foreground'
  check "[$mode] the TARVO.EXE client in front is lit" wait_until 10 lit_is "2 "

  hover_third_tab
  if [ "$mode" = normal ]; then
    check "[$mode] the TARVO.EXE client's tooltip is its name alone" \
      eval 'wait_until 10 tooltip_under_third_tab && [ "$tooltip_lines" = 1 ]'
    check "[$mode] nothing is warned about an elevated client" test "$(warned_elevated)" = 0
  else
    check "[$mode] the elevated client's tooltip has its line" wait_until 10 tooltip_spans_bar
    read -r tx ty tw th < <(probe rect TarvoRozuTooltip)
    shot e2e_elevated_tooltip "$tx" "$ty" "$tw" "$th"
    check "[$mode] one warning about it, through the switches and focus changes" test "$(warned_elevated)" = 1
    check "[$mode] ... which names it and says why" \
      logged "start this program as administrator too pid=$pid_upper reason=\"higher_integrity\""
  fi
  xdotool mousemove 0 0
  stop_bar
done

checks_done e2e
