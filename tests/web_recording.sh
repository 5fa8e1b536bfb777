#!/usr/bin/env bash
# The program's WebP and MP4 recordings played in headless Chromium
# (tests/web/recording.test.mjs): one scripted run recorded as WebP, as MP4
# (twice: the default monitor and 4:3) and as PNG frames, then played and
# compared frame against frame.
#
#   tests/web_recording.sh ROTOZOOM_BINARY SOURCE_DIR
#
# Exits 77, with a message, where Chromium or node is missing.
set -euo pipefail
bin=$1 src=$2
source "$(dirname "$0")/lib.sh"

skip() {
  echo "recording playback tests skipped: $*"
  exit 77
}
command -v node > /dev/null && command -v npm > /dev/null || skip "node and npm are not installed"
find_chromium

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
mkdir "$work/frames"
(
  cd "$work"
  for target in run.webp run.mp4 frames/%04d.png; do
    timeout -k 5 60 "$bin" --display none --frames 40 --record "$target"
  done
  timeout -k 5 60 "$bin" --display none --frames 40 --monitor 4:3 --record run43.mp4
)

cd "$src/tests/web"
timeout -k 5 120 npm ci --no-audit --no-fund --loglevel=error > /dev/null
ROTOZOOM_RECORDING_DIR=$work timeout -k 10 300 node --test --test-concurrency=1 recording.test.mjs
