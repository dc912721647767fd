#!/usr/bin/env bash
# No press is lost while the registry is busy: one client retitles as fast as
# it can (every retitle reported to the hooks, so the registry's writer never
# rests) while ALT+SHIFT+1 is pressed again and again; every press brings the
# next client to the front. Hooks alone, as on Windows. Keys come from another
# process (win_probe keys, SendInput). Needs DISPLAY and the paths that ctest
# passes in the environment.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin

write_config order=Aa,Bb,Cc accounts=3 x=100 y=100
for name in aa bb cc; do
  start_client "$name" "${name^} - Warden - 3.1.2.5 - Release" || exit 1
done

# The storm's title changes are logged only where they reach the bar.
start_bar TARVO_ROZU_HOOKS_ONLY=1 \
  TARVO_ROZU_LOG=warn,tarvo_rozu::hotkey=info,tarvo_rozu::gui=info,tarvo_rozu::ui=debug
check "the bindings are registered" wait_log "Hotkeys registered" 20
wait_log "First frame presented" 10

send aa foreground '^ok foreground'
wait_activation aa 0
send bb "storm Bb - Warden - 3.1.2.6 - Release" '^ok storm'
check "the storm reaches the bar" wait_log 'Window event received: TitleChanged' 10

presses=24
missed=0
next=(bb cc aa)
for ((i = 0; i < presses; i++)); do
  client=${next[$((i % 3))]}
  before=$(activations "$client")
  probe keys alt+shift+1 >/dev/null
  wait_activation "$client" "$before" 5 || { missed=$((missed + 1)); echo "press $((i + 1)): $client did not come"; }
  sleep 0.3
done
send bb calm '^ok calm'
changes=$(grep -c 'Window event received: TitleChanged' < <(new_log))
echo "title changes that reached the bar during the presses: $changes"
check "every press switched ($missed of $presses missed)" test "$missed" = 0
check "every press was acted on" \
  wait_until 5 '[ "$(grep -c "Switching window focus" < <(new_log))" = "$presses" ]'
check "the registry was written all along (over 100 title changes)" test "$changes" -gt 100

stop_bar
checks_done e2e
