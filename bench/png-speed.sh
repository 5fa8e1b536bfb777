#!/usr/bin/env bash
# A large PNG to the shown picture beside libpng decoding it row by row
# (bench/png_rows.cpp), both whole processes on the same file in the same
# run, interleaved, the fastest of N runs each; and the peak of resident
# memory of each (GNU time's %M). Prints the ratio.
#
#   bash bench/png-speed.sh BUILD_DIR BIG.png [N]
set -euo pipefail
build=$(cd "${1:?usage: png-speed.sh BUILD_DIR BIG.png [N]}" && pwd)
picture=$(realpath "${2:?usage: png-speed.sh BUILD_DIR BIG.png [N]}")
runs=${3:-5}
[ -x /usr/bin/time ] || { echo "png-speed: needs GNU time (/usr/bin/time)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/timing.sh
source "$(dirname "$0")/timing.sh"
ours=999999999 peer=999999999
for _ in $(seq "$runs"); do
  t=$(microseconds "$build/bench/png_rows" "$picture") && [ "$t" -lt "$peer" ] && peer=$t
  t=$(microseconds "$build/tools/pcxconvert" "$picture" "$work/out.pcx") && [ "$t" -lt "$ours" ] && ours=$t
done
peakOurs=$(/usr/bin/time -f %M "$build/tools/pcxconvert" "$picture" "$work/out.pcx" 2>&1 > /dev/null)
peakPeer=$(/usr/bin/time -f %M "$build/bench/png_rows" "$picture" 2>&1 > /dev/null)
awk -v o="$ours" -v p="$peer" -v n="$runs" -v mo="$peakOurs" -v mp="$peakPeer" 'BEGIN {
  printf "fastest of %d: pcxconvert %.1f ms (%.1f MiB at peak), libpng row by row %.1f ms (%.1f MiB): %.2f x\n",
         n, o / 1000, mo / 1024, p / 1000, mp / 1024, o / p }'
