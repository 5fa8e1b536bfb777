#!/usr/bin/env bash
# Instructions per frame of each renderer path over the demo's sweep, counted
# by callgrind (repeatable where timings are not). Only the renderer and what
# it calls are counted. Usage: tools/count-instructions.sh [build dir] [frames]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}  # a relative one is taken from where you are
frames=${2:-2040}
tool="$build/bench/render_frames"
[ -x "$tool" ] || { echo "build $tool first" >&2; exit 1; }

out=$(mktemp)
trap 'rm -f "$out"' EXIT
declare -A function=([plain]=rotatePlain [portable]=rotatePortable [avx2]=rotateAvx2)
for path in plain portable avx2; do
  if ! "$tool" "$path" 1 > /dev/null 2>&1; then
    echo "$path: not available on this CPU"
    continue
  fi
  valgrind --tool=callgrind --callgrind-out-file="$out" \
    --toggle-collect="${function[$path]}(*" "$tool" "$path" "$frames" > /dev/null 2>&1
  total=$(awk '/^(summary|totals):/ { print $2; exit }' "$out")
  echo "$path: $((total / frames)) instructions per frame ($frames frames)"
done
