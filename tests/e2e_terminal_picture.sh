#!/usr/bin/env bash
# The terminal's picture as a person sees it, pixel for pixel: the real
# program in tmux panes, each capture turned back into pixels. In 160 x 50 and
# 80 x 24 cells, 24-bit and 256 colours (the same whether or not the terminal
# was named), the pane shows exactly the means the cell renderer makes; in 400 x 120 cells, where each picture pixel is one
# output pixel, exactly the picture.
#
# usage: e2e_terminal_picture.sh ROTOZOOM_BINARY TERMINAL_QUALITY SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
need_tools tmux
bin=$1 q=$2 src=$3

work=$(mktemp -d)
runs=0
tm() { tmux -S "$work/tmux-$runs" "$@"; }  # a server a run, in the folder that goes
trap 'end_tmux "$work/tmux-$runs"; rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"

# Shows the picture in a COLS x ROWS pane (COLORTERM as given) and keeps the
# capture in pane.txt once two in a row agree.
show() {
  local cols=$1 rows=$2 colourterm=$3 last=""
  shift 3
  end_tmux "$work/tmux-$runs"
  runs=$((runs + 1))
  tm -f /dev/null new-session -d -s t -x "$cols" -y "$rows" \
    "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=$colourterm $bin $*; sleep 60"
  for _ in $(seq 100); do
    sleep 0.1
    tm capture-pane -e -p -t t -S 0 -E $((rows - 1)) > pane.txt
    if [ "$(grep -c $'\e\\[' pane.txt)" -gt 5 ] && [ "$(cat pane.txt)" = "$last" ]; then
      tm send-keys -t t Escape
      return 0
    fi
    last=$(cat pane.txt)
  done
  fail "no steady picture in ${cols}x$rows"
}

# usage: same WHAT GOT.ppm EXPECTED.ppm
same() {
  local result
  result=$("$q" compare "$2" "$3") || fail "$1: the pictures differ in size"
  [ "$result" = "99.0 0.00" ] || fail "$1: the pane differs from what is expected (PSNR, CIEDE2000: $result)"
  echo "ok: $1"
}

for pane in "160 50" "80 24"; do
  read -r cols rows <<< "$pane"
  read -r x y w h < <("$q" box "$cols" "$rows")
  # The colours go by COLORTERM (and what the terminal answers: tmux says
  # nothing of 24-bit colour), however the terminal host was chosen.
  while IFS='|' read -r colours colourterm how; do
    # shellcheck disable=SC2086
    show "$cols" "$rows" "$colourterm" $how
    "$q" pixels pane.txt "$cols" "$rows" got.ppm "$x" "$y" "$w" "$h" > /dev/null
    "$q" render test.pcx "$cols" "$rows" "$colours" srgb expected.txt
    "$q" pixels expected.txt "$cols" "$rows" expected.ppm "$x" "$y" "$w" "$h" > /dev/null
    same "${cols}x$rows, $colours colours${how:+ ($how)}: the means" got.ppm expected.ppm
  done << 'EOF'
true|truecolor|--display terminal
256||
256||--display terminal
EOF
done

show 400 120 truecolor --display terminal
read -r x y w h < <("$q" box 400 120)
[ "$x $y $w $h" = "40 20 320 200" ] || fail "400 x 120 cells do not hold the picture at 1:1: $x $y $w $h"
"$q" pixels pane.txt 400 120 got.ppm "$x" "$y" "$w" "$h" > /dev/null
"$q" picture test.pcx expected.ppm
same "400x120: every picture pixel as it is" got.ppm expected.ppm
