#!/usr/bin/env bash
# Clients asking for attention, under Wine with three game clients and another
# program. With attention_marks a client that flashes while not in front gets a
# yellow corner on its tab, which goes once it has been in front; the flash of
# the client in front, or of one the bar has just switched away from, marks
# nothing. With focus_on_attention too, the flashing client comes to the front
# while a client is there, but not while another program is, and not twice
# within a second. The test clients post the shell's notice themselves (Wine 8
# never sends it). Needs DISPLAY (a private Xvfb from scripts/test) and the
# paths ctest passes.
. "$(dirname "$0")/../wine_harness.sh"
harness_begin
write_config order=Kiwi,Lime,Mint options='"attention_marks": true'

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
start_client mint "Mint - Alchemist - 3.1.2.5 - Release" || exit 1
mkdir -p "$work/other"
cp "$TARVO_FAKE_CLIENT" "$work/other/Notes.exe"
start_client notes "Notes" "$work/other/Notes.exe" || exit 1

# The tab indexes whose top-left corner shows the mark's yellow, on the screen
# now ("1 " for the second tab alone).
marked_tabs() {
  local i out=
  grab || return 1
  bar_origin
  for i in 0 1 2; do
    [ "$(pixel $((ox + 35 * i + 3)) $((oy + 4)))" = "srgb(255,200,0)" ] && out+="$i "
  done
  echo "$out"
}
marked_is() { [ "$(marked_tabs)" = "$1" ]; }  # marked_is "INDEX ..."
flash() { send "$1" flash '^ok flash'; }    # flash NAME
flash_t() { sed -n 's/^ok flash .* t=\([0-9]*\)$/\1/p' "$work/$1.out" | tail -n1; }
activated_t() { sed -n 's/^activated .* t=\([0-9]*\)$/\1/p' "$work/$1.out" | tail -n1; }
# asked NAME MARK BRING: the bar logged NAME's flash with these decisions
# (patterns; a client brought to the front needs no mark).
asked() {
  local pid="pid_$1"
  wait_log "Client asked for attention pid=${!pid} mark=$2 bring=$3" 10
}
not_activated() { ! wait_activation "$1" "$2" 2; }  # not_activated NAME COUNT_BEFORE: not within 2 s
# soon_after T0 T1: the two counter readings (us) lie within 0.9 s, so a rule of
# the one second after a switch still applies to the second.
soon_after() { [ $(($2 - $1)) -lt 900000 ]; }

# --- marks alone
send kiwi foreground '^ok foreground'
start_bar
check "no option was turned off" no_log "Config option ignored"
wait_log "First frame presented" 10
check "no tab is marked at the start" marked_is ""

log_mark
flash kiwi
flash lime
check "Lime's flash is logged as a mark without a switch" asked lime true false
check "only Lime's tab is marked, not Kiwi's in front" wait_until 10 marked_is "1 "
shot e2e_attention_mark

log_mark
send lime foreground '^ok foreground'
check "the mark goes once Lime has been in front" wait_until 10 marked_is ""
check "the clearing is logged" wait_log "Attention mark cleared pid=$pid_lime" 10

# A flash of a client right after the bar switched away from it is the
# switch's echo, not a call for attention.
before=$(activations mint)
probe keys alt+shift+1 >/dev/null
wait_activation mint "$before"
flash lime
if soon_after "$(activated_t mint)" "$(flash_t lime)"; then
  flash kiwi
  check "a flash just after the bar left Lime marks nothing; Kiwi's does" wait_until 10 marked_is "0 "
else
  echo "# skipped: Lime's flash came more than 0.9 s after the switch"
fi
stop_bar

# --- marks and bringing to the front
write_config order=Kiwi,Lime,Mint options='"attention_marks": true, "focus_on_attention": true'
send notes foreground '^ok foreground'
log_mark
start_bar
wait_log "First frame presented" 10

before=$(activations lime)
flash lime
check "with another program in front Lime's flash is not to bring it" asked lime true false
check "... and Lime stays behind" not_activated lime "$before"
check "... but its tab is marked" wait_until 10 marked_is "1 "

send kiwi foreground '^ok foreground'
log_mark
before=$(activations mint)
flash mint
check "with a client in front Mint's flash is to bring it" asked mint '[a-z]*' true
check "... and Mint comes to the front" wait_activation mint "$before"

log_mark
before=$(activations lime)
flash lime
if soon_after "$(activated_t mint)" "$(flash_t lime)"; then
  check "a second flash within the second is not to bring Lime" asked lime true false
  check "... and Mint stays in front" send mint placement 'foreground=1'
else
  echo "# skipped: Lime's flash came more than 0.9 s after Mint's"
fi

stop_bar
check "the bar ends with status 0" test $? = 0
checks_done e2e
