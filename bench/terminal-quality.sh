#!/usr/bin/env bash
# The terminal picture beside two terminal image viewers (timg and chafa, with
# half blocks, at the size they choose and at this program's), each in real
# tmux panes: every pane is captured, turned back
# into pixels, cropped to the picture and compared with the source picture
# scaled to that size (Lanczos, by ImageMagick). Prints one line a run: PSNR
# in dB and mean CIEDE2000. Not a test: it needs the viewers and takes about a
# minute.
#
# usage: bench/terminal-quality.sh BUILD_DIR [ROTOZOOM]
# (ROTOZOOM: another build of the program to measure, an older one say)
set -euo pipefail
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/.." && pwd)
q=$build/bench/terminal_quality
bin=$(realpath "${2:-$build/rotozoom}")
for tool in tmux convert timg chafa "$q" "$bin"; do
  command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done

work=$(mktemp -d)
runs=0
tm() { tmux -S "$work/tmux-$runs" "$@"; }  # a server a run: one shutting down refuses sessions
trap 'tm kill-server 2> /dev/null || true; rm -rf "$work"' EXIT
cd "$work"

# The pictures: the shipped one, a photo dithered to 256 colours (ImageMagick's
# own rose, the one photo every machine with it has), and frame 100 of the
# animation; each also as the DAC shows it, for the viewers and the reference.
cp "$src/test.pcx" shipped.pcx
convert rose: -filter Lanczos -resize '320x200!' -dither FloydSteinberg -colors 256 pcx:photo.pcx
"$q" frame shipped.pcx 100 frame.pcx
for p in shipped photo frame; do
  "$q" picture $p.pcx $p.ppm
  convert $p.ppm $p.png
done

# Runs COMMAND in a COLS x ROWS pane until it shows a picture that stays, and
# keeps the capture in pane.txt.
show() {
  local cols=$1 rows=$2 colourterm=$3
  shift 3
  tm kill-server 2> /dev/null || true
  runs=$((runs + 1))
  tm -f /dev/null new-session -d -s t -x "$cols" -y "$rows" \
    "env -u DISPLAY -u WAYLAND_DISPLAY COLORTERM=$colourterm $*; sleep 60"
  local last=""
  for _ in $(seq 100); do
    sleep 0.2
    tm capture-pane -e -p -t t -S 0 -E $((rows - 1)) > pane.txt
    if [ "$(grep -c $'\e\\[' pane.txt)" -gt 5 ] && [ "$(cat pane.txt)" = "$last" ]; then return 0; fi
    last=$(cat pane.txt)
  done
  echo "no steady picture from: $*" >&2
  return 1
}

# The bytes and milliseconds of one picture from a viewer's COMMAND, written to
# a file: the mean of five runs, the program's start and the PNG's decoding
# included.
viewerCost() {
  local start end
  start=$(date +%s%N)
  for _ in 1 2 3 4 5; do env COLORTERM="$ct" "$@" > out.bin; done
  end=$(date +%s%N)
  echo "$(stat -c %s out.bin) $(awk -v ns=$((end - start)) 'BEGIN { printf "%.2f", ns / 5e6 }')"
}

# Compares pane.txt with the picture P and prints a line; COST is "BYTES MS";
# BOX (X Y W H) where the picture is, if known.
measure() {
  local label=$1 p=$2 cols=$3 rows=$4 cost=$5
  shift 5
  local w h
  read -r w h _ _ < <("$q" pixels pane.txt "$cols" "$rows" got.ppm "$@")
  convert "$p.ppm" -filter Lanczos -resize "${w}x${h}!" -depth 8 ref.ppm
  printf '%-8s %-6s %-7s %-11s %4dx%-3d %-10s %s\n' "$p" "${cols}x$rows" "$colours" "$label" \
    "$w" "$h" "$("$q" compare got.ppm ref.ppm)" "$cost"
}

echo "picture  pane   colours program        size  PSNR CIEDE2000  bytes ms (one whole picture)"
for p in shipped photo frame; do
  for pane in "160 50" "80 24"; do
    read -r cols rows <<< "$pane"
    for colours in 24-bit 256; do
      if [ $colours = 24-bit ]; then ct=truecolor tflag=() cflag=(-c full) display=(--display terminal)
      else ct="" tflag=(--color8) cflag=(-c 240) display=(); fi
      cp "$p.pcx" test.pcx
      show "$cols" "$rows" "$ct" "$bin" "${display[@]}"
      tm send-keys -t t Escape
      # shellcheck disable=SC2046  # the box's four numbers, four arguments
      measure rotozoom "$p" "$cols" "$rows" "$("$q" cost "$p.pcx" "$cols" "$rows" "${colours%-bit}")" \
        $("$q" box "$cols" "$rows")
      # One row left for the viewers' closing newline, which would scroll the pane.
      timg=(timg -ph "${tflag[@]}" -g "${cols}x$((rows - 1))" "$p.png")
      chafa=(chafa -f symbols --symbols vhalf "${cflag[@]}" -s "${cols}x$((rows - 1))" "$p.png")
      show "$cols" "$rows" "$ct" "${timg[@]}"
      measure timg $p "$cols" "$rows" "$(viewerCost "${timg[@]}")"
      show "$cols" "$rows" "$ct" "${chafa[@]}"
      measure chafa $p "$cols" "$rows" "$(viewerCost "${chafa[@]}")"
      # And both held to this program's picture size.
      read -r _ _ w h < <("$q" box "$cols" "$rows")
      timg=(timg -ph "${tflag[@]}" -g "${w}x$(((h + 1) / 2))" "$p.png")
      chafa=(chafa -f symbols --symbols vhalf "${cflag[@]}" -s "${w}x$(((h + 1) / 2))" "$p.png")
      show "$cols" "$rows" "$ct" "${timg[@]}"
      measure timg@ours $p "$cols" "$rows" "$(viewerCost "${timg[@]}")"
      show "$cols" "$rows" "$ct" "${chafa[@]}"
      measure chafa@ours $p "$cols" "$rows" "$(viewerCost "${chafa[@]}")"
    done
  done
done
