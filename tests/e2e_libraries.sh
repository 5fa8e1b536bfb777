#!/usr/bin/env bash
# The libraries a run loads: a headless run, with or without a GIF or WebP
# recording, initialises none of the window's or FFmpeg's (nor the dozens
# they pull in) and few in all; an MP4 recording opens FFmpeg, and no run
# opens SDL2 without a window. Each library opened on demand, when missing
# (ROTOZOOM_HIDE_LIBRARIES, which the loader honours), costs nothing until it
# is needed and then ends the run with status 1 and one line naming it.
#
# usage: e2e_libraries.sh ROTOZOOM_BINARY SOURCE_DIR [KIND=SONAME...]
#   KIND window, mp4 or webp: the parts this build opens on demand.
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
bin=$1 src=$2
shift 2
declare -A soname=()
for pair in "$@"; do soname[${pair%%=*}]=${pair#*=}; done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"
unset DISPLAY WAYLAND_DISPLAY

# The libraries the run of "$@" initialised, one path a line, in loaded.txt.
loaded() {
  rm -f ld.*
  LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" timeout -k 5 60 "$bin" "$@" > /dev/null 2> err.txt ||
    fail "$*: status $? ($(cat err.txt))"
  sed -n 's/.*calling init: //p' ld.* | sort -u > loaded.txt
}

most=15
runs=("--display none --frames 2" "--display none --frames 2 --record run.gif"
  "--display none --frames 2 --record run.webp")
for run in "${runs[@]}"; do
  [[ $run != *webp* || -n ${soname[webp]:-} ]] || continue
  # shellcheck disable=SC2086 # the run's words
  loaded $run
  ! grep -E 'libSDL2|libav(format|codec|util)|libx264' loaded.txt ||
    fail "$run loaded the window's or FFmpeg's libraries"
  count=$(wc -l < loaded.txt)
  [ "$count" -le "$most" ] || fail "$run initialised $count libraries, more than $most: $(tr '\n' ' ' < loaded.txt)"
  echo "$run: $count libraries, none of the window's or FFmpeg's"
done
if [ -n "${soname[mp4]:-}" ]; then
  loaded --display none --frames 2 --record run.mp4
  grep -q "/${soname[mp4]}\$" loaded.txt || fail "an MP4 recording did not load ${soname[mp4]}"
  ! grep -q libSDL2 loaded.txt || fail "an MP4 recording loaded SDL2"
  echo "--record run.mp4: ${soname[mp4]} opened, SDL2 not"
fi

# kind | what needs the library | a run that does not
declare -A needs=(
  [window]="--display window --frames 2"
  [mp4]="--display none --frames 2 --record run.mp4"
  [webp]="--display none --frames 2 --record run.webp"
)
for kind in window mp4 webp; do
  name=${soname[$kind]:-}
  [ -n "$name" ] || { echo "$kind: not opened on demand in this build"; continue; }
  status=0
  ROTOZOOM_HIDE_LIBRARIES="other.so,$name" timeout -k 5 60 "$bin" --display none --frames 2 \
    --record 'f%02d.png' > out.txt 2> err.txt || status=$?
  [ "$status" -eq 0 ] && [ ! -s err.txt ] || fail "without $name, a run that does not need it: status $status, said: $(cat err.txt)"
  status=0
  # shellcheck disable=SC2086 # the run's words
  ROTOZOOM_HIDE_LIBRARIES="$name" timeout -k 5 60 "$bin" ${needs[$kind]} > out.txt 2> err.txt ||
    status=$?
  [ "$status" -eq 1 ] || fail "without $name, ${needs[$kind]}: status $status, not 1"
  [ "$(wc -l < err.txt)" -eq 1 ] && grep -q "^rotozoom: .*cannot load $name" err.txt ||
    fail "without $name, ${needs[$kind]} said: $(cat err.txt)"
  echo "without $name: $(cat err.txt)"
done
