#!/usr/bin/env bash
# The page's screen of each photograph against the program's, both seen on
# the screen: PSNR in sRGB, PSNR from a distance and the share of sparkles
# (bench/picture_figures), the program's screen the reference. The page
# decodes with headless Chromium's own decoder; the program with its
# libraries (a JPEG perhaps at a fraction of its size).
#
#   [FIT=contain] bash bench/page-quality.sh PAGE_DIR BUILD_DIR PHOTO...
#
# PAGE_DIR is the built page (tests/web.sh builds one in build/web-test/page);
# BUILD_DIR has pcxconvert and picture_figures. Exits 77 where node,
# Chromium or ImageMagick's convert is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
page=$(cd "${1:?usage: page-quality.sh PAGE_DIR BUILD_DIR PHOTO...}" && pwd)
build=$(cd "${2:?usage: page-quality.sh PAGE_DIR BUILD_DIR PHOTO...}" && pwd)
shift 2
source "$root/tests/lib.sh"
skip() {
  echo "page-quality: skipped: $*" >&2
  exit 77
}
for t in node convert; do
  command -v "$t" > /dev/null || { echo "page-quality: needs $t" >&2; exit 77; }
done
find_chromium
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photos=()
for p in "$@"; do photos+=("$(realpath "$p")"); done
(cd "$root/tests/web" && [ -d node_modules ] || timeout -k 5 120 npm ci --no-audit --no-fund --loglevel=error > /dev/null)
(cd "$root/tests/web" && timeout -k 10 600 node page-versus-program.mjs "$page" "$root" \
  "$build/tools/pcxconvert" "$work" "${photos[@]}") |
  while read -r name; do
    convert "$work/$name-page.ppm" "$work/page.png"
    convert "$work/$name-program.ppm" "$work/program.png"
    read -r psnr far sparkles < <("$build/bench/picture_figures" "$work/program.png" "$work/page.png")
    echo "$name (${FIT:-cover}): PSNR $psnr dB, far $far dB, sparkles $sparkles %"
  done
