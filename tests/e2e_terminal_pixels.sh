#!/usr/bin/env bash
# The demonstration in a terminal that shows pixels, as a person runs it
# there over ssh (no DISPLAY for the program): xterm started as a VT340 with
# 256 colour registers on a private Xvfb, typed into through its shell. The
# picture must be the machine's screen exactly, as sixels, at the whole scale
# the window fits (found in screenshots, at the DAC's six bits, among the
# frames the run recorded); nothing else on the screen; the animation's
# frames exact; a resize redrawn at the new scale; and Ctrl-Z, fg, a key,
# SIGTERM and a fatal signal each giving the terminal back with nothing of
# the picture left on it. Then, where kitty runs on this X server, the same
# in kitty.
#
# usage: e2e_terminal_pixels.sh ROTOZOOM_BINARY SCREEN_MATCH SOURCE_DIR  (KEEP=1 keeps the scratch folder)
set -euo pipefail
here=$(cd "${0%/*}" && pwd)
source "$here/lib.sh"
need_tools Xvfb xterm xdotool xwininfo import convert

bin=$(realpath "$1")
match=$(realpath "$2")
src=$3
work=$(mktemp -d)
term_pid=
cleanup() {
  # The program first, on the terminal it has: a terminal closed under a
  # program that is exiting can leave it waiting for a stop forever.
  local pid
  pid=$(cat "$work/run/pid.txt" 2> /dev/null) || true
  [ -z "$pid" ] || [ "$(readlink "/proc/$pid/exe")" != "$bin" ] || end_pids "$pid"
  close_terminal
  stop_xvfb
  [ -n "${KEEP:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL ($terminal): $*"
  [ -s "$work/run/stderr.txt" ] && sed 's/^/  rotozoom: /' "$work/run/stderr.txt"
  cp "$work/now.png" "$work/FAIL-ACTUAL.png" 2> /dev/null && echo "  the screen: $work/FAIL-ACTUAL.png"
  KEEP=1
  exit 1
}

start_xvfb "$work"
mkdir "$work/run"
cp "$src/test.pcx" "$work/run/"

# Opens `terminal` (xterm or kitty) at W x H pixels on an interactive shell in
# the run folder; sets term_pid and wid.
open_terminal() {
  local w=$1 h=$2
  local shell=(env -u DISPLAY -u WAYLAND_DISPLAY PS1='$ ' bash --norc --noprofile -i)
  if [ "$terminal" = xterm ]; then
    # -b 0: no inner border, so the cells start at the window's corner.
    (cd "$work/run" && exec xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -b 0 \
      -fa '' -fn fixed -geometry 80x24+0+0 -e "${shell[@]}" 2> "$work/terminal.log") &
  else
    (cd "$work/run" && LIBGL_ALWAYS_SOFTWARE=1 exec kitty --config NONE \
      -o remember_window_size=no -o initial_window_width="$w" -o initial_window_height="$h" \
      -o window_padding_width=0 -o placement_strategy=top-left "${shell[@]}" \
      > "$work/terminal.log" 2>&1) &
  fi
  term_pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$term_pid" | head -1) || true
  if [ -z "$wid" ] && [ "$terminal" = kitty ]; then
    # kitty needs OpenGL, which a machine without Mesa's software renderer lacks.
    echo "kitty opened no window here (its log: $(tail -1 "$work/terminal.log")): xterm alone"
    exit 0
  fi
  [ -n "$wid" ] || fail "no $terminal window within 20 s"
  [ "$terminal" = xterm ] && xdotool windowsize --sync "$wid" "$w" "$h"
  xdotool windowfocus --sync "$wid"
  # The shell reads what is typed: its first prompt is out.
  rm -f "$work/run/ready"
  type_line "touch ready"
  wait_until 20 test -e "$work/run/ready" || fail "the shell in $terminal does not run what is typed"
}
close_terminal() {
  [ -n "$term_pid" ] || return 0
  kill "$term_pid" 2> /dev/null || true
  wait "$term_pid" 2> /dev/null || true
  term_pid=
}

shot() { import -window "$wid" "$work/now.png"; }
type_line() {
  xdotool type --delay 5 "$1"
  xdotool key Return
}
frames() { compgen -G "$work/run/frames/*.png" | sort | tail -n "${1:-1000}"; }
recorded() { frames | wc -l; }
# more_recorded N: the run has recorded more than N frames (it animates).
more_recorded() { [ "$(recorded)" -gt "$1" ]; }
# animating: waits until the run records a frame it had not.
animating() {
  wait_until 10 more_recorded "$(recorded)" || fail "the run does not animate"
}

# Polls until the screen shows one of the recorded frames whole at `scale`.
wait_for_frame() {
  local scale=$1
  for _ in $(seq 50); do
    shot
    # shellcheck disable=SC2046
    if [ -n "$(frames 1)" ] && found=$("$match" "$work/now.png" "$scale" $(frames 70)); then
      return 0
    fi
    sleep 0.2
  done
  fail "the screen never showed a recorded frame at scale $scale: $found"
}

# The screen holds the picture and nothing else: black around it.
only_the_picture() {
  local x y size
  read -r _ x y <<< "$found"
  size=$(convert "$(frames 1)" -format "%wx%h" info:)
  local w=${size%x*} h=${size#*x}
  local rest
  rest=$(convert "$work/now.png" -fill black -draw "rectangle $x,$y $((x + w * $1 - 1)),$((y + h * $1 - 1))" \
    -format "%[fx:maxima]" info:)
  [ "$rest" = 0 ] || fail "something besides the picture is on the screen"
}

# The terminal given back: the shell's text only, nothing of the picture. In
# xterm's bitmap font that is two colours; in kitty, no recorded frame shows.
given_back() {
  wait_until 10 nothing_of_the_picture 2> /dev/null || true
  shot
  if [ "$terminal" = xterm ]; then
    local colours
    colours=$(convert "$work/now.png" -format "%k" info:)
    [ "$colours" -le 2 ] || fail "$1: $colours colours on the shell's screen: the picture is left"
  fi
  local scale
  for scale in 1 2; do
    # shellcheck disable=SC2046
    ! "$match" "$work/now.png" "$scale" $(frames 3) > /dev/null 2>&1 ||
      fail "$1: the picture is still on the screen"
  done
}

nothing_of_the_picture() {
  shot
  if [ "$terminal" = xterm ]; then
    [ "$(convert "$work/now.png" -format "%k" info:)" -le 2 ] || return 1
  fi
  local scale
  for scale in 1 2; do
    # shellcheck disable=SC2046
    ! "$match" "$work/now.png" "$scale" $(frames 3) > /dev/null 2>&1 || return 1
  done
}

# The frame on the screen now, found among the last recorded; true when it is
# one of them whole. (Stopping the program would not keep a frame still:
# xterm draws what it has of a sixel whose rest is held up.)
frame_now() {
  local scale=$1
  shot
  # shellcheck disable=SC2046
  found=$("$match" "$work/now.png" "$scale" $(frames 70)) && return 0
  misses=$((misses + 1))
  cp "$work/now.png" "$work/miss-$misses.png"
  return 1
}
misses=0
gone() { ! kill -0 "$1" 2> /dev/null; }
stopped() {
  # shellcheck disable=SC2034  # proc_stat sets them
  local state ppid pgrp sid
  proc_stat "$1" && [ "$state" = T ]
}

start_run() {
  rm -rf "$work/run/frames" "$work/run/status.txt" "$work/run/pid.txt"
  mkdir "$work/run/frames"
  type_line "sh -c 'echo \$\$ > pid.txt; exec $bin --record frames/%04d.png' 2> stderr.txt"
}
# Once the run has ended, its status as the shell saw it. (Typed only then:
# before, the program would take the keys.)
status_is() {
  local pid
  pid=$(cat "$work/run/pid.txt")
  wait_until 10 gone "$pid" || fail "the run did not end"
  type_line 'echo "status $?" > status.txt'
  wait_until 5 test -s "$work/run/status.txt" || true
  [ "$(cat "$work/run/status.txt" 2> /dev/null)" = "status $1" ] ||
    fail "the run ended with $(cat "$work/run/status.txt" 2> /dev/null || echo "no status"), not $1"
}

check_terminal() {
  local small_w=$1 small_h=$2 big_w=$3 big_h=$4
  open_terminal "$small_w" "$small_h"

  # The picture at x1, exactly, and nothing else: the questions left no trace.
  start_run
  wait_for_frame 1
  only_the_picture 1
  echo "$terminal: the picture shows exactly at x1 ($found)"

  # The animation: what the screen shows at any moment is a frame, exactly.
  # (A screenshot may catch the terminal drawing, rarely: one of five may miss.)
  xdotool key space
  animating
  local exact=0
  for _ in 1 2 3 4 5; do
    animating
    if frame_now 1; then exact=$((exact + 1)); fi
  done
  [ "$exact" -ge 4 ] || fail "only $exact of 5 frames on the screen were exactly a recorded one: $found"
  echo "$terminal: $exact of 5 animation frames on the screen exact"

  # Larger: drawn again at x2.
  xdotool windowsize --sync "$wid" "$big_w" "$big_h"
  wait_for_frame 2
  exact=0
  for _ in 1 2 3 4 5; do
    animating
    if frame_now 2; then exact=$((exact + 1)); fi
  done
  [ "$exact" -ge 4 ] || fail "after the resize only $exact of 5 frames exact at x2: $found"
  echo "$terminal: resized, $exact of 5 frames exact at x2"

  # Ctrl-Z gives the terminal back; fg takes it again.
  xdotool key ctrl+z
  wait_until 10 stopped "$(cat "$work/run/pid.txt")" || fail "Ctrl-Z did not stop the run"
  given_back "Ctrl-Z"
  type_line "fg"
  wait_for_frame 2
  echo "$terminal: Ctrl-Z gave the terminal back, fg took it again"

  # A key ends the run: status 0 and the shell's screen as it was.
  xdotool key space
  status_is 0
  given_back "the end of the run"
  echo "$terminal: a key ended the run and gave the terminal back"

  # SIGTERM, and a fatal signal (SIGQUIT), during the animation.
  for signal in TERM QUIT; do
    type_line "clear"
    start_run
    wait_for_frame 2
    xdotool key space
    animating
    kill -"$signal" "$(cat "$work/run/pid.txt")"
    # A quit signal ends the run by that signal, once the recording is complete.
    if [ "$signal" = TERM ]; then status_is 143; else status_is 131; fi
    given_back "SIG$signal"
    echo "$terminal: SIG$signal gave the terminal back"
  done
  close_terminal
  # Nothing the program sent puzzled the terminal: kitty logs what it cannot
  # parse (a question it does not know, a picture's ending after its end).
  if grep -F 'PARSE ERROR' "$work/terminal.log"; then fail "$terminal could not parse all it was sent"; fi
}

terminal=xterm
# 80 x 24 cells of 6 x 13: the picture once; then 133 x 38, twice.
check_terminal 480 312 800 500

terminal=kitty
if ! command -v kitty > /dev/null; then
  echo "kitty is not installed: xterm alone"
  exit 0
fi
# 77 x 21 cells of 9 x 18: once; then 88 x 27, twice.
check_terminal 700 380 800 500
