#!/usr/bin/env bash
# A JPEG to the shown picture beside `djpeg` decoding it whole, on the same
# file, in the same run, both ways: whole processes (pcxconvert FILE against
# djpeg FILE, interleaved, the fastest of N runs each), and in one process
# (picture_bench's BM_PictureFromJpeg4000x3000 beside BM_DjpegWhole, the
# medians of five repetitions interleaved). Prints the two ratios.
#
#   bash bench/jpeg-speed.sh BUILD_DIR PHOTO.jpg [N]
set -euo pipefail
build=$(cd "${1:?usage: jpeg-speed.sh BUILD_DIR PHOTO.jpg [N]}" && pwd)
photo=$(realpath "${2:?usage: jpeg-speed.sh BUILD_DIR PHOTO.jpg [N]}")
runs=${3:-15}
command -v djpeg > /dev/null || { echo "jpeg-speed: needs djpeg (libjpeg-turbo-progs)" >&2; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# shellcheck source=bench/timing.sh
source "$(dirname "$0")/timing.sh"
ours=999999999 peer=999999999
for _ in $(seq "$runs"); do
  t=$(microseconds djpeg "$photo") && [ "$t" -lt "$peer" ] && peer=$t
  t=$(microseconds "$build/tools/pcxconvert" "$photo" "$work/out.pcx") && [ "$t" -lt "$ours" ] && ours=$t
done
awk -v o="$ours" -v p="$peer" -v n="$runs" 'BEGIN {
  printf "whole processes, fastest of %d: pcxconvert %.1f ms, djpeg %.1f ms: %.2f x\n",
         n, o / 1000, p / 1000, o / p }'

"$build/bench/picture_bench" --picture="$photo" --benchmark_filter='FromJpeg|Djpeg' \
  --benchmark_min_time=0.5 --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_format=csv 2> /dev/null |
  awk -F, '/_median"/ { gsub(/"/, "", $1); t[$1] = $3 }
    END {
      o = t["BM_PictureFromJpeg4000x3000_median"]; p = t["BM_DjpegWhole_median"]
      printf "one process, medians of 5: conversion %.1f ms, whole decode %.1f ms: %.2f x\n", o, p, o / p
    }'
