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
cleanup() {
  [ -n "$pid" ] && { kill -9 "$pid"; wait "$pid"; } 2> /dev/null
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
differing() { compare -metric AE "$work/$1.png" "$2" null: 2>&1 || true; }
# The rectangle that is not black, as W H X Y.
picture_rect() {
  convert "$work/$1.png" -bordercolor black -border 1 -trim -format "%w %h %X %Y" info: |
    awk '{ printf "%dx%d+%d+%d", $1, $2, $3 - 1, $4 - 1 }'
}
# A freshly mapped window is black for a moment: poll until it shows `reference`.
wait_for_picture() {
  local i
  for i in $(seq 50); do
    shot now
    [ "$(differing now "$1")" = 0 ] && return 0
    sleep 0.2
  done
  fail "the window never showed the picture ($(differing now "$1") pixels differ)"
}
wait_for_rect() {
  local i
  for i in $(seq 50); do
    shot now
    [ "$(picture_rect now)" = "$1" ] && return 0
    sleep 0.2
  done
  fail "the picture never filled $1 (last: $(picture_rect now))"
}
# Polls until the window shows something other than the picture in $1,
# keeping it as $2.
wait_for_change() {
  local i
  for i in $(seq 50); do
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
for i in $(seq 50); do [ -s "$work/run/rotozoom-0000.png" ] && break; sleep 0.05; done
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
start
wait_for_picture "$work/expected_vga.png"
xdotool windowsize "$wid" 1000 700
for i in $(seq 50); do
  shot now
  [ "$(compare -metric AE -fuzz 2% "$work/now.png" "$work/expected_sharp.png" null: 2>&1 || true)" = 0 ] && break
  [ "$i" = 50 ] && fail "not filled sharply: $(picture_rect now) in $(convert "$work/now.png" -format %wx%h info:)"
  sleep 0.2
done
echo "picture at $(picture_rect now) in a 1000x700 window"
key Escape
wait_for_change now moving
key Escape
expect_exit_within_a_second

echo "== F11 twice with no window manager: the whole picture again, sized to the window"
# Without a window manager full screen never happens, and the window keeps its
# size; the picture must not stay placed for the whole display.
start
wait_for_picture "$work/expected_vga.png"
key F11
key F11
wait_for_picture "$work/expected_vga.png"
key Escape
wait_for_change now moving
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

echo "window end to end: passed"
