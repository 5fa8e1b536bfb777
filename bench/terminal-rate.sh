#!/usr/bin/env bash
# Frames the terminal shows per second, as a person sees them: the
# demonstration in xterm (sixel) and kitty on a private Xvfb, at x1 and x2,
# the screen filmed by ffmpeg at 140 frames a second. Every distinct picture
# filmed is looked up among the frames the run recorded (exactly, at the
# DAC's six bits); the rate counts those found, and the delay from the
# machine's frame to the screen (the frame's number over 70 against the time
# it was filmed) shows whether a backlog builds: steady, it does not. Also the
# time from the last key to the shell's screen. Not a test: it times things.
#
# usage: bench/terminal-rate.sh BUILD_DIR [SECONDS]
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-3}
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/tests/lib.sh"
need_tools Xvfb xterm xdotool ffmpeg python3 convert
match=$build/tests/screen_match
bin=$build/rotozoom
work=$(mktemp -d)
term_pid=
cleanup() {
  [ -z "$term_pid" ] || kill "$term_pid" 2> /dev/null || true
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
start_xvfb "$work"
cp "$src/test.pcx" "$work/"
cd "$work"

# TERMINAL W H SCALE: one run, filmed, and its row.
measure() {
  local terminal=$1 w=$2 h=$3 scale=$4
  rm -rf frames film && mkdir frames film
  local run=(env -u DISPLAY "$bin" --record frames/%04d.png)
  if [ "$terminal" = xterm ]; then
    xterm -ti vt340 -xrm 'XTerm*numColorRegisters: 256' -b 0 -fa '' -fn fixed \
      -geometry 80x24+0+0 -e "${run[@]}" 2> /dev/null &
  else
    LIBGL_ALWAYS_SOFTWARE=1 kitty --config NONE -o remember_window_size=no \
      -o initial_window_width="$w" -o initial_window_height="$h" -o window_padding_width=0 \
      "${run[@]}" > /dev/null 2>&1 &
  fi
  term_pid=$!
  local wid
  wid=$(timeout 20 xdotool search --sync --onlyvisible --pid "$term_pid" | head -1)
  [ "$terminal" = xterm ] && xdotool windowsize --sync "$wid" "$w" "$h"
  xdotool windowfocus --sync "$wid"
  sleep 1.5
  xdotool key space
  sleep 1
  # showinfo logs when each picture was filmed.
  ffmpeg -loglevel info -f x11grab -framerate 140 -video_size "${w}x${h}" -i "$DISPLAY+0,0" \
    -t "$seconds" -vsync 0 -vf showinfo -start_number 0 film/%08d.png 2> film.log
  local program before
  program=$(pgrep -P "$term_pid" -x rotozoom | head -1)
  before=$(date +%s%N)
  xdotool key space
  while kill -0 "$program" 2> /dev/null; do sleep 0.005; done
  local ended=$(( ($(date +%s%N) - before) / 1000000 ))
  wait "$term_pid" 2> /dev/null || true
  term_pid=

  # Each distinct picture filmed, and the recorded frame it is.
  python3 - "$match" "$scale" "$seconds" "$terminal" "$ended" << 'EOF'
import glob, hashlib, re, subprocess, sys
match, scale, seconds, terminal, ended = sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4], sys.argv[5]
film = sorted(glob.glob('film/*.png'))
filmed = [float(t) for t in re.findall(r'\bn: *\d+ +pts: *\d+ +pts_time:([0-9.]+)', open('film.log').read())]
frames = sorted(glob.glob('frames/*.png'))
distinct, last = [], None
for f in film:
    h = hashlib.md5(open(f, 'rb').read()).hexdigest()
    if h != last:
        distinct.append(f)
        last = h
shown, missed, at = [], 0, 0
for f in distinct:
    found = subprocess.run([match, f, scale] + frames[at:at + 150], capture_output=True, text=True)
    if found.returncode == 0:
        k = frames.index(found.stdout.split()[0])
        t = filmed[int(f.split('/')[-1][:-4])]
        shown.append((t, k))
        at = k
    else:
        missed += 1
delays = [t - k / 70.0 for t, k in shown]
spread = (max(delays) - min(delays)) * 1000 if delays else 0
first_half = [d for (t, k), d in zip(shown, delays) if t < shown[0][0] + seconds / 2] if shown else []
second_half = [d for (t, k), d in zip(shown, delays) if t >= shown[0][0] + seconds / 2] if shown else []
drift = (sum(second_half) / len(second_half) - sum(first_half) / len(first_half)) * 1000 \
    if first_half and second_half else 0
print('| %s | x%s | %.1f | %d | %.0f | %+.0f | %s |' % (
    terminal, scale, len(shown) / seconds, missed, spread, drift, ended))
EOF
}

echo "| terminal | scale | frames shown a second | filmed pictures not a frame | delay spread (ms) | delay drift, 2nd half - 1st (ms) | last key to the program's end (ms) |"
echo "| --- | --- | --- | --- | --- | --- | --- |"
measure xterm 480 312 1
measure xterm 800 500 2
if command -v kitty > /dev/null; then
  measure kitty 700 380 1
  measure kitty 800 500 2
fi
