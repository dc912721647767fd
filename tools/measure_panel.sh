#!/usr/bin/env bash
# Measures the settings panel of the running program under Wine on a private
# Xvfb with two test game clients, driven with xdotool as a player would:
#  - a click on ⚙ -> the first frame presented at the open panel's size;
#  - a keystroke in an input (WM_KEYDOWN of a printable key) -> the frame
#    presented after its WM_CHAR, i.e. the frame that shows the character;
#  - a click on "Guardar" (its WM_LBUTTONUP, where the button acts) -> the
#    hotkey thread's "Hotkeys reloaded" (each try changes Next, so every save
#    reloads);
#  - idle CPU with the panel open and the keyboard focus in an input, next to
#    a test client (a bare Win32 window) in the same period, and the frames
#    presented meanwhile.
# Times come from the program's log (microsecond timestamps): the TRACE lines
# "Input message" and "Frame presented" of tarvo_rozu::ui, and the INFO lines
# "Saving settings" and "Hotkeys reloaded".
#   tools/measure_panel.sh [tries] [idle-seconds]   (defaults 50, 60)
. "$(dirname "$0")/measure_lib.sh"
tries=${1:-50}
idle=${2:-60}

# At (100, 100) the open panel fits on the 1920 × 1080 screen without moving,
# so the window's origin stays the same all along.
write_config accounts=8 x=100 y=100

start_client kiwi "Kiwi - Warden - 3.1.2.5 - Release" || exit 1
start_client lime "Lime - Fletcher - 3.1.2.5 - Release" || exit 1
client=$(wine_pid Tarvo.exe)

log=$log_file
start_line=$(($(log_lines) + 1))
start_bar TARVO_ROZU_LOG="info,tarvo_rozu::ui=trace"
wait_log "First frame presented" 20
sleep 2  # settles before the first try
program=$(wine_pid tarvo_rozu.exe)
read -r ox oy _ < <(run "$B/win_probe.exe" rect TarvoRozuWindow 2>/dev/null | tr -d '\r')
echo "program: pid $program, test client: pid $client, window at $ox,$oy"

# Points of the window in logical pixels at 100 %, with two tabs; each click
# is followed by a pause of its own, so that the tries keep apart in the log.
press_at() { xdotool mousemove $((ox + $1)) $((oy + $2)) click 1; sleep "${3:-0.3}"; }
gear() { press_at 82 18 0.6; }
next_input() { press_at 85 172; }
guardar() { press_at 37 312 0.8; }
x_input() { press_at 38 110; }

for i in $(seq 1 "$tries"); do
  key=$((i % 2 == 1 ? 3 : 1))
  gear
  next_input
  xdotool keydown ctrl+a; sleep 0.1; xdotool keyup ctrl+a; sleep 0.2
  xdotool type --delay "${TYPE_DELAY:-60}" "ALT+SHIFT+$key"; sleep 0.3
  guardar
done

gear
x_input
sleep 2
# Does the text cursor blink? The input's pixels, looked at every 150 ms for 3 s.
for k in $(seq 1 20); do
  import -window root "$work/shot.png" 2>/dev/null
  convert "$work/shot.png" -crop "150x24+$((ox + 5))+$((oy + 98))" +repage rgb:- 2>/dev/null | md5sum
  sleep 0.15
done | sort | uniq -c | awk '{printf "%s%d", (NR > 1 ? ", " : ""), $1} END {print ""}' >"$work/blink"
frames0=$(tail -n +"$start_line" "$log" | grep -c 'Frame presented')
hz=$(getconf CLK_TCK)
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
p0=$(ticks "$program"); c0=$(ticks "$client"); s0=$(date +%s.%N)
sleep "$idle"
p1=$(ticks "$program"); c1=$(ticks "$client"); s1=$(date +%s.%N)
frames1=$(tail -n +"$start_line" "$log" | grep -c 'Frame presented')
secs=$(echo "$s1 - $s0" | bc)

tail -n +"$start_line" "$log" >"$work/log"
python3 - "$work/log" "$tries" <<'PY'
import re, sys
from datetime import datetime

def stamp(line):
    m = re.search(r'(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d+)', line)
    return datetime.fromisoformat(m.group(1)).timestamp() if m else None

opened, opened_press, typed, saved = [], [], [], []
down = up = key_down = None
pending_char = None   # WM_KEYDOWN time of a printable character not yet shown
height = 0
saving_click = None
for line in open(sys.argv[1], encoding='utf-8', errors='replace'):
    t = stamp(line)
    if t is None:
        continue
    if 'Input message' in line:
        m = re.search(r'message=\W?(\w+)', line)
        w = re.search(r'wparam=(\d+)', line)
        name = m.group(1) if m else ''
        if name == 'WM_LBUTTONDOWN': down = t
        elif name == 'WM_LBUTTONUP': up = t
        elif name == 'WM_KEYDOWN': key_down = t
        elif name == 'WM_CHAR' and w and int(w.group(1)) >= 32 and key_down is not None:
            pending_char = key_down
    elif 'Frame presented' in line:
        h = int(re.search(r'height=(\d+)', line).group(1))
        if h >= 300 and height < 300 and up is not None and len(opened) < int(sys.argv[2]):
            opened.append(t - up)
            opened_press.append(t - down)
        height = h
        if pending_char is not None:
            typed.append(t - pending_char)
            pending_char = None
    elif 'Saving settings' in line:
        saving_click = up
    elif re.search(r'Hotkeys reloaded(?! successfully)', line) and saving_click is not None:
        saved.append(t - saving_click)
        saving_click = None

def report(what, xs, target):
    if not xs:
        print(f"{what}: no samples"); return
    xs = sorted(x * 1000 for x in xs)
    p50, p99 = xs[(len(xs) - 1) // 2], xs[max(0, -(-len(xs) * 99 // 100) - 1)]
    over = sum(x >= target for x in xs)
    print(f"{what}: n={len(xs)}, p50 {p50:.2f} ms, p99 {p99:.2f} ms, max {xs[-1]:.2f} ms, {over} at or over the target of {target} ms")

report("click on the gear (release) -> first frame of the open panel", opened, 50)
report("click on the gear (press) -> first frame of the open panel", opened_press, 50)
report("keystroke (WM_KEYDOWN) -> frame that shows the character", typed, 20)
report("click on Guardar -> hotkeys reloaded by the hotkey thread", saved, 50)
PY
echo "the X input's pixels over 20 looks 150 ms apart, count per distinct picture: $(cat "$work/blink") (a single count means the cursor does not blink)"
echo "idle with the panel open and the focus in X, over ${secs} s: program $((p1 - p0)) ticks ($(echo "scale=3; 100 * ($p1 - $p0) / $hz / $secs" | bc) % of one core), test client $((c1 - c0)) ticks (1 tick = $((1000 / hz)) ms); frames presented meanwhile: $((frames1 - frames0))"

stop_bar
echo "exit status after close: $?"
