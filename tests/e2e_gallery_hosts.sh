#!/usr/bin/env bash
# The gallery's programs as a person runs them: in a window on a private Xvfb
# and in a terminal under tmux. In each the effect moves (two looks at it
# differ: F12's screenshots in the window, the pane's captures in the
# terminal) and a key ends it with status 0. Headless runs and recordings are
# gallery_tests' part, the web page tests/web/gallery.test.mjs's.
#
# usage: e2e_gallery_hosts.sh PROGRAM_DIR SOURCE_DIR WINDOW PROGRAM...
#   WINDOW yes|no: whether the build has the window host (SDL2) and F12's
#   screenshots (libpng), and is not a sanitizer build
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
need_tools tmux
bin=$(cd "$1" && pwd) src=$(cd "$2" && pwd) has_window=$3
shift 3

work=$(mktemp -d)
pid=
tm() { tmux -S "$work/tmux" "$@"; }
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true; fi
  tm kill-server 2> /dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
cp "$src/test.pcx" "$work/"
cd "$work"

# Ends with status 0 within two seconds of the last key.
ended_with_0() {
  local status=0
  wait_until 2 bash -c "! kill -0 $pid 2> /dev/null" || fail "$1: still running 2 s after the key"
  wait "$pid" || status=$?
  pid=
  [ "$status" = 0 ] || fail "$1: exit status $status"
}

window=no why="this build has no window host or no PNG screenshots, or is a sanitizer build"
if [ "$has_window" = yes ]; then
  why="Xvfb or xdotool is not installed"
  if command -v Xvfb > /dev/null && command -v xdotool > /dev/null; then
    start_xvfb "$work"
    window=yes
  fi
fi

for program in "$@"; do
  if [ "$window" = yes ]; then
    (exec "$bin/$program" --display window --scale 1 > out.txt 2> err.txt) &
    pid=$!  # the program itself, which the exit trap ends if a check fails
    wid=$(timeout 10 xdotool search --sync --onlyvisible --pid "$pid" 2> /dev/null | head -1) || true
    [ -n "$wid" ] || fail "$program: no window within 10 s ($(kill -0 "$pid" 2> /dev/null && echo running ||
      { wait "$pid"; echo "ended with $?"; }); $(cat err.txt out.txt))"
    # Keys as a keyboard types them, into the window that has the focus.
    xdotool windowfocus --sync "$wid" 2> /dev/null || true
    for shot in 0000 0001; do
      xdotool key --clearmodifiers F12
      wait_until 5 test -s "$program-$shot.png" || fail "$program: F12 saved no $program-$shot.png"
    done
    cmp -s "$program-0000.png" "$program-0001.png" && fail "$program: the window's screen did not move"
    xdotool key --clearmodifiers space
    ended_with_0 "$program in a window"
    rm -f "$program"-*.png
    echo "$program: a window, moving, ended by a key"
  fi

  rm -f status.txt
  tm -f /dev/null new-session -d -s t -x 100 -y 30 -e COLORTERM=truecolor \
    "\"$bin/$program\" --display terminal --terminal cells; echo \$? > status.txt"
  looks() { tm capture-pane -e -p -t t > "$1.txt" 2> /dev/null && grep -q $'\e\\[' "$1.txt"; }
  wait_until 10 looks first || fail "$program: nothing in the terminal"
  changed() { looks second && ! cmp -s first.txt second.txt; }
  wait_until 5 changed || fail "$program: the terminal's picture did not move"
  tm send-keys -t t q
  wait_until 5 test -s status.txt || fail "$program: still running in the terminal after a key"
  [ "$(cat status.txt)" = 0 ] || fail "$program in the terminal: exit status $(cat status.txt)"
  tm kill-server 2> /dev/null || true
  echo "$program: a terminal, moving, ended by a key"
done
[ "$window" = yes ] || echo "no window runs: $why"
