#!/usr/bin/env bash
# The program in a real window on a virtual X server, driven as a person
# would: screenshots of what the window shows, key presses, the exit status.
# usage: e2e_window.sh ROTOZOOM_BINARY SOURCE_DIR  (KEEP=1 keeps the scratch folder)
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
need_tools Xvfb xdotool xwininfo import convert compare

bin=$(realpath "$1")
src=$2
work=$(mktemp -d)
pid=
wm_pid=
cleanup() {
  [ -n "$pid" ] && end_pids "$pid"
  end_tmux "$work/tmux"
  [ -n "$wm_pid" ] && end_pids "$wm_pid"
  stop_xvfb
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
on_fail() {
  [ -s "$work/run/stderr.txt" ] && sed 's/^/  rotozoom: /' "$work/run/stderr.txt"
  return 0
}

start_xvfb "$work"
mkdir "$work/run"
cp "$src/test.pcx" "$work/run/"

# What the picture must look like: the program's own recording of it, 320 x
# 200 in the DAC's colours, enlarged 3 x 3 for the square-pixel geometries.
mkdir "$work/ref"
(cd "$work/run" && "$bin" --display none --frames 0 --record "$work/ref/%04d.png") \
  || fail "the headless reference run failed"
convert "$work/ref/0000.png" -sample 300% "$work/picture3x.png"
convert "$work/picture3x.png" -background black -gravity center -extent 960x720 \
  "$work/expected_vga.png"

# Starts the program in the run folder and waits for its window: sets pid, wid.
start() {
  (cd "$work/run" && exec "$bin" --display window "$@" 2> stderr.txt) &
  pid=$!
  wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" | head -1) || true
  [ -n "$wid" ] || fail "no window within 10 s ($*)"
}
shot() { import -window "$wid" "$work/$1.png"; }
# Where the window is and how large, as WxH+X+Y.
geometry() { xwininfo -id "$wid" | awk '/Absolute upper-left X/ { x = $4 } /Absolute upper-left Y/ { y = $4 }
  /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'; }
geometry_is() { [ "$(geometry)" = "$1" ]; }
differing() { compare -metric AE "$work/$1.png" "$2" null: 2>&1 || true; }
# The rectangle that is not black, as W H X Y.
picture_rect() {
  convert "$work/$1.png" -bordercolor black -border 1 -trim -format "%w %h %X %Y" info: |
    awk '{ printf "%dx%d+%d+%d", $1, $2, $3 - 1, $4 - 1 }'
}
# A freshly mapped window is black for a moment: poll until it shows `reference`.
wait_for_picture() {
  for _ in $(seq 50); do
    shot now
    [ "$(differing now "$1")" = 0 ] && return 0
    sleep 0.2
  done
  fail "the window never showed the picture ($(differing now "$1") pixels differ)"
}
wait_for_rect() {
  for _ in $(seq 50); do
    shot now
    [ "$(picture_rect now)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "the picture never filled $1 (last: $(picture_rect now))"
}
# Polls until the window shows something other than the picture in $1,
# keeping it as $2.
wait_for_change() {
  for _ in $(seq 50); do
    shot "$2"
    [ "$(differing "$2" "$work/$1.png")" != 0 ] && return 0
    sleep 0.1
  done
  fail "the window still shows $1.png after 5 s"
}
key() { xdotool key --clearmodifiers "$1"; }
# Ends with status $1 (0 unless given) within a second of the last key, and
# takes its window along.
expect_exit_within_a_second() {
  local t0 status=0
  t0=$(date +%s%N)
  while kill -0 "$pid" 2> /dev/null; do
    [ $((($(date +%s%N) - t0) / 1000000)) -lt 1000 ] || fail "still running 1 s after the key"
    sleep 0.02
  done
  wait "$pid" || status=$?
  pid=
  [ "$status" = "${1:-0}" ] || fail "exit status $status, not ${1:-0}"
  ! xwininfo -id "$wid" > /dev/null 2>&1 || fail "the window outlived the program"
}

echo "== vga monitor: the picture, the animation, the end"
start
wait_for_picture "$work/expected_vga.png"
echo "picture at $(picture_rect now) in a $(convert "$work/now.png" -format %wx%h info:) window"
[ "$(picture_rect now)" = "960x600+0+60" ] || fail "the picture is not letterboxed"
cp "$work/expected_vga.png" "$work/picture.png"
key space
wait_for_change picture a  # the animation has begun
wait_for_change a b        # and goes on
for band in 960x60+0+0 960x60+0+660; do
  max=$(convert "$work/a.png" -crop "$band" +repage -format "%[max]" info:)
  [ "$max" = 0 ] || fail "the band $band is not black during the animation"
done
# Here presents wait for the server's refresh, about 60 a second: the machine
# must keep its 70 all the same (the title counts its frames each second, and
# the count of a whole second is wanted: a measurement, not a wait).
sleep 1.5
title=$(xdotool getwindowname "$wid")
fps=$(echo "$title" | sed -n 's/^rotozoom .* \([0-9]*\) fps$/\1/p')
echo "title during the animation: $title"
[ -n "$fps" ] && [ "$fps" -ge 65 ] && [ "$fps" -le 72 ] || fail "not 70 frames a second: '$title'"
key space
expect_exit_within_a_second

echo "== square monitor: an arrow key while the picture shows ends the run before any frame"
mkdir "$work/run/frames"
start --monitor square --record frames/%04d.png
wait_for_picture "$work/picture3x.png"
echo "picture at $(picture_rect now) in a $(convert "$work/now.png" -format %wx%h info:) window"
key Up
expect_exit_within_a_second
frames=$(find "$work/run/frames" -name '*.png' | wc -l)
[ "$frames" = 2 ] || fail "$frames frames recorded; expected the picture and the blank screen"
# The blank screen, all palette index 0, as the headless run recorded it.
[ "$(compare -metric AE "$work/run/frames/0001.png" "$work/ref/0001.png" null: 2>&1 || true)" = 0 ] \
  || fail "a frame was drawn before the run ended"

echo "== 4:3 monitor: fills the frame; F12 saves the screen and does not reach the program"
start --monitor 4:3
wait_for_rect 960x720+0+0
echo "picture at $(picture_rect now) in a $(convert "$work/now.png" -format %wx%h info:) window"
key F12
for _ in $(seq 50); do [ -s "$work/run/rotozoom-0000.png" ] && break; sleep 0.05; done
[ "$(compare -metric AE "$work/run/rotozoom-0000.png" "$work/ref/0000.png" null: 2>&1 || true)" = 0 ] \
  || fail "rotozoom-0000.png is not the screen"
# pHYs: pixels per unit across and down; 1.2-tall pixels are 6 across for 5 down.
resolution=$(identify -format "%x %y" "$work/run/rotozoom-0000.png")
echo "rotozoom-0000.png: pixels per unit $resolution"
awk -v r="$resolution" 'BEGIN { split(r, v, " "); exit !(v[1] * 5 == v[2] * 6) }' \
  || fail "rotozoom-0000.png does not record 1.2-tall pixels"
# Something that must not happen is watched for a stated time, not waited for:
# a key that reached the program would start the animation within it.
sleep 0.3
shot after
[ "$(picture_rect after)" = 960x720+0+0 ] && [ "$(differing after "$work/now.png")" = 0 ] \
  || fail "the picture changed after F12: the key reached the program"
key Escape
wait_for_change after moving  # the animation has begun
key Escape
expect_exit_within_a_second

echo "== Ctrl-C during the animation, and Ctrl-Break, end the run as SIGINT does (130)"
for interrupt in ctrl+c ctrl+Pause; do
  start
  wait_for_picture "$work/expected_vga.png"
  cp "$work/expected_vga.png" "$work/picture.png"
  key space
  wait_for_change picture a
  key "$interrupt"
  expect_exit_within_a_second 130
done

echo "== resized where no whole scale nearly fills: the picture fills it sharply"
# x2 of 2.92 would fill 69 %: each pixel its exact share of 933 x 583 instead,
# as a whole enlargement (x3) sampled bilinearly at the window's pixel centres
# gives it; drawn nearest neighbour, thousands of pixels would differ.
convert "$work/picture3x.png" -interpolate Bilinear -interpolative-resize '933x583!' \
  -background black -extent 1000x700-33-58 "$work/expected_sharp.png"
# The filter's rounding differs by a step here and there: 2 % of fuzz.
wait_for_sharp() {
  for _ in $(seq 50); do
    shot now
    [ "$(compare -metric AE -fuzz 2% "$work/now.png" "$work/expected_sharp.png" null: 2>&1 || true)" = 0 ] && return 0
    sleep 0.2
  done
  fail "not filled sharply: $(picture_rect now) in $(convert "$work/now.png" -format %wx%h info:)"
}
start
wait_for_picture "$work/expected_vga.png"
xdotool windowsize "$wid" 1000 700
wait_for_sharp
echo "picture at $(picture_rect now) in a 1000x700 window"
key Escape
wait_for_change now moving
key Escape
expect_exit_within_a_second

echo "== full screen with no window manager: the whole display, the picture x4; back, the window"
# Nobody makes the window full screen here: it must cover the display itself
# (1280 x 1024, where the 4:3 frame is 1280 x 960, each pixel 4 x 4), and on
# the way back get its own place and size again. What the person sees is the
# X screen itself, grabbed whole.
convert "$work/ref/0000.png" -sample 400% -background black -gravity center -extent 1280x1024 \
  "$work/expected_full.png"
root_shows() {
  import -window root "$work/root.png"
  [ "$(differing root "$1")" = 0 ]
}
root_differs() { ! root_shows "$1"; }
# The keys sent so far have been handled once F12's screenshot is there: the
# program takes its keys in order.
screenshots() { find "$work/run" -maxdepth 1 -name 'rotozoom-*.png' | wc -l; }
more_screenshots() { [ "$(screenshots)" -gt "$1" ]; }
keys_handled() {
  local before
  before=$(screenshots)
  key F12
  wait_until 5 more_screenshots "$before" || fail "F12 saved no screenshot"
}
# Polls the screen for 10 s (a grab takes a while: bounded by the clock).
within_10s() {
  local end=$((SECONDS + 10))
  until "$@"; do
    [ "$SECONDS" -lt "$end" ] || return 1
    sleep 0.1
  done
}
# Toggles with $1, for a window first shown as $2 ("window" or "full").
toggle_twice() {
  local keys=$1 first=$2 second=full state
  [ "$first" = full ] && second=window
  for state in "$second" "$first"; do
    key "$keys"
    if [ "$state" = full ]; then
      within_10s root_shows "$work/expected_full.png" ||
        fail "$keys: the display does not show the picture x4 ($(differing root "$work/expected_full.png") pixels differ)"
    else
      wait_for_picture "$work/expected_vga.png"
      geometry_is "$place" || fail "$keys: the window came back as $(geometry), not $place"
    fi
  done
}
start
wait_for_picture "$work/expected_vga.png"
place=$(geometry)
toggle_twice F11 window
toggle_twice alt+Return window
key F11
key F11  # twice at once: the window again
keys_handled
wait_for_picture "$work/expected_vga.png"
key Escape
wait_for_change now moving
key Escape
expect_exit_within_a_second
start --fullscreen
within_10s root_shows "$work/expected_full.png" ||
  fail "--fullscreen: the display does not show the picture x4 ($(differing root "$work/expected_full.png") pixels differ)"
place=960x720+160+152  # its first size, centred: (1280 - 960) / 2, (1024 - 720) / 2
toggle_twice F11 full
key Escape
within_10s root_differs "$work/expected_full.png" || fail "--fullscreen: the animation did not begin"
key Escape
expect_exit_within_a_second

echo "== a window that cannot open says why, and nothing else reaches the screen"
# Runs the program with its window refused or starved: status $1, and
# standard error exactly the lines of `expected` (empty: none at all).
expect_run() {
  local want=$1 expected=$2 status=0
  shift 2
  (cd "$work/run" && timeout -k 5 30 env -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR "$@" \
    > /dev/null 2> "$work/said.txt") || status=$?
  [ "$status" = "$want" ] || fail "status $status, not $want: $*"
  [ "$(cat "$work/said.txt")" = "$expected" ] \
    || fail "standard error was not '$expected' ($*): $(cat "$work/said.txt")"
}
window="rotozoom: cannot open a window"
expect_run 1 "$window: x11 not available (no X server would take a connection at DISPLAY=:9999)" \
  DISPLAY=:9999 "$bin" --display window --frames 5
expect_run 1 "$window: x11 not available (no X server would take a connection at DISPLAY=:9999); \
wayland not available (error: XDG_RUNTIME_DIR is invalid or not set in the environment.)" \
  DISPLAY=:9999 WAYLAND_DISPLAY=wayland-9 "$bin" --display window --frames 5
# One descriptor free beside the standard three: opening the display needs more.
expect_run 1 "$window: x11 not available (Too many open files)" bash -c '
  for fd in $(ls /proc/$$/fd); do [ "$fd" -gt 2 ] && eval "exec $fd>&-"; done
  ulimit -n 4 && exec "$0" --display window --frames 5' "$bin"
# A working X display beside an unusable Wayland one, and an address-space
# limit under which the GL driver would crash: the run as usual, silently.
expect_run 0 "" WAYLAND_DISPLAY=wayland-9 "$bin" --display window --frames 30
expect_run 0 "" bash -c 'ulimit -v 500000 && exec "$0" --display window --frames 30' "$bin"

# twm manages windows but knows nothing of full screen: the window covers the
# display by itself, its title bar above it and as much of it below the
# display's edge; the whole picture x4 shows all the same.
if command -v twm > /dev/null; then
  echo "== full screen under a window manager that does not make it (twm)"
  twm > "$work/twm.log" 2>&1 &
  wm_pid=$!
  start
  wait_for_picture "$work/expected_vga.png"
  xdotool windowfocus --sync "$wid"
  key F11
  visible_full_screen() {
    local size
    shot now
    size=$(convert "$work/now.png" -format %wx%h info:)
    [ "$(geometry)" = "1280x1024+0+$((1024 - ${size#1280x}))" ] || return 1
    convert "$work/expected_full.png" -crop "$size+0+0" +repage "$work/expected_visible.png"
    [ "$(differing now "$work/expected_visible.png")" = 0 ]
  }
  within_10s visible_full_screen || fail "F11 under twm: the window is $(geometry), showing $(picture_rect now)"
  key F11
  wait_for_picture "$work/expected_vga.png"
  key Escape
  wait_for_change now moving
  key Escape
  expect_exit_within_a_second
  end_pids "$wm_pid"
  wm_pid=
else
  echo "skipped: full screen under a window manager that does not make it (twm not installed)"
fi

# The same window as a person uses it under a window manager: moved, resized,
# maximised and closed by it, covered and given focus back.
missing=
for tool in openbox wmctrl xprop xterm tmux; do command -v "$tool" > /dev/null || missing+=" $tool"; done
if [ -n "$missing" ]; then
  echo "skipped: the window under a window manager (not installed:$missing)"
  echo "window end to end: passed"
  exit 0
fi
echo "== under a window manager (openbox)"
openbox --sm-disable > "$work/openbox.log" 2>&1 &
wm_pid=$!
wait_until 10 eval "wmctrl -m > /dev/null 2>&1" || fail "openbox did not start: $(cat "$work/openbox.log")"
active_is() { [ "$(xdotool getactivewindow 2> /dev/null)" = "$1" ]; }
maximised() { xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_MAXIMIZED_HORZ; }
# The picture x4 (a 4:3 frame of 1280 x 960 at most) centred in the window as it is now.
expect_x4_in_window() {
  local size w h
  size=$(xwininfo -id "$wid" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
  read -r w h <<< "$size"
  convert "$work/ref/0000.png" -sample 400% -background black -extent "${w}x${h}-$(((w - 1280) / 2))-$(((h - 960) / 2 + 80))" \
    "$work/expected_max.png"
  wait_for_picture "$work/expected_max.png"
}

echo "-- resized and maximised by the window manager, full screen from there and back"
start
wait_for_picture "$work/expected_vga.png"
wmctrl -i -r "$wid" -e 0,-1,-1,1000,700
wait_for_sharp
wmctrl -i -r "$wid" -b add,maximized_vert,maximized_horz
wait_until 5 maximised || fail "the window manager did not maximise the window"
expect_x4_in_window
before=$(geometry)
echo "maximised: $before"
for keys in F11 alt+Return; do
  key "$keys"
  within_10s root_shows "$work/expected_full.png" || fail "$keys from maximised: the display does not show the picture x4"
  key "$keys"
  wait_until 5 maximised || fail "$keys twice: the window is no longer maximised ($(geometry))"
  wait_until 5 geometry_is "$before" || fail "$keys twice: the window is at $(geometry), not $before"
  expect_x4_in_window
done
wmctrl -i -r "$wid" -b remove,maximized_vert,maximized_horz
wait_until 5 eval '! maximised' || fail "the window manager did not restore the window"
before=$(geometry)
key F11
key F11  # twice at once
keys_handled
wait_until 5 geometry_is "$before" || fail "F11 twice at once: the window is at $(geometry), not $before"
wait_for_sharp

echo "-- covered, focus lost and regained: keys reach only the window in front, the picture redrawn"
xterm -T covering-window -geometry 80x24+200+200 2> /dev/null &
other=$!
other_wid=$(timeout 10 xdotool search --sync --onlyvisible --name '^covering-window$' | head -1) || true
[ -n "$other_wid" ] || fail "no xterm window"
wmctrl -i -a "$other_wid"
wait_until 5 active_is "$other_wid" || fail "the xterm did not take the focus"
key space  # to the xterm, not the program
wmctrl -i -a "$wid"
wait_until 5 active_is "$wid" || fail "the window did not take the focus back"
end_pids "$other"
wait_for_sharp  # still the picture, whole again
key space
wait_for_change now moving

echo "-- closed by the window manager: the program's own end, status 0, the recording complete"
key space
expect_exit_within_a_second
gif_complete() { [ "$(tail -c 1 "$1" | od -An -tx1 | tr -d ' ')" = 3b ]; }
for moment in picture animation; do
  rm -f "$work/run/run.gif"
  start --record run.gif
  wait_for_picture "$work/expected_vga.png"
  if [ "$moment" = animation ]; then
    key space
    wait_for_change now moving
  fi
  wmctrl -i -c "$wid"
  expect_exit_within_a_second 0
  gif_complete "$work/run/run.gif" || fail "closed during the $moment: the recording was not completed"
  echo "closed during the $moment: status 0, $(identify "$work/run/run.gif" | wc -l) frames recorded"
done

echo "-- Ctrl-C in the terminal that started it: status 130, the recording complete"
tm() { tmux -S "$work/tmux" "$@"; }
tm -f /dev/null new-session -d -s t -x 120 -y 30 \
  "env -i PATH=/usr/bin:/bin HOME=$work DISPLAY=$DISPLAY SDL_VIDEODRIVER=x11 TERM=screen bash --norc --noprofile -i"
rm -f "$work/run/run.gif"
tm send-keys -t t "cd '$work/run' && '$bin' --display window --record run.gif" Enter
# The run among the pane's processes, then its window.
run_in_pane() {
  local p
  for p in $(session_pids "$(tm display -p -t t '#{pane_pid}')"); do
    [ "$(readlink "/proc/$p/exe" 2> /dev/null)" = "$bin" ] && echo "$p" && return 0
  done
  return 1
}
wait_until 10 run_in_pane > /dev/null || fail "the terminal's run did not start: $(tm capture-pane -p -t t)"
wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$(run_in_pane)" | head -1) || true
[ -n "$wid" ] || fail "no window from the terminal's run"
wait_for_picture "$work/expected_vga.png"
key space
wait_for_change now moving
tm send-keys -t t C-c
wait_until 10 eval '! run_in_pane > /dev/null' || fail "the run did not end on Ctrl-C: $(tm capture-pane -p -t t)"
# The shell gives up the rest of a line whose program Ctrl-C ended: the status at its next prompt.
tm send-keys -t t 'echo "status $?"' Enter
wait_until 10 eval 'tm capture-pane -p -t t | grep -q "^status "' || fail "the shell did not come back: $(tm capture-pane -p -t t)"
status=$(tm capture-pane -p -t t | sed -n 's/^status //p')
[ "$status" = 130 ] || fail "Ctrl-C in the terminal: status $status, not 130"
gif_complete "$work/run/run.gif" || fail "Ctrl-C in the terminal: the recording was not completed"
echo "Ctrl-C in the terminal: status 130, $(identify "$work/run/run.gif" | wc -l) frames recorded"

echo "window end to end: passed"
