#!/usr/bin/env bash
# This source configured with SDL2, giflib, libpng, libwebp, FFmpeg, zlib and the
# picture converter all left out, as a build for a machine without them: the demonstration and
# the example build and run headless, link none of those libraries, and a
# recording, the window or a picture to convert is refused at start with one
# line saying the part was left out of this build.
# Usage: minimal_build.sh SOURCE_DIR C_COMPILER CXX_COMPILER
set -euo pipefail
src=$1 cc=$2 cxx=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
source "$(cd "${0%/*}" && pwd)/lib.sh"

cmake -S "$src" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DROTOZOOM_WITH_SDL2=OFF -DROTOZOOM_WITH_GIF=OFF -DROTOZOOM_WITH_PNG=OFF \
  -DROTOZOOM_WITH_WEBP=OFF -DROTOZOOM_WITH_MP4=OFF -DROTOZOOM_WITH_ZLIB=OFF \
  -DROTOZOOM_WITH_PICTURE=OFF -DROTOZOOM_TESTS=OFF -DROTOZOOM_BENCH=OFF -DROTOZOOM_TOOLS=OFF \
  > "$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
grep -F -- "-- rotozoom: hosts null, terminal; recording none; no picture conversion" \
  "$work/configure.log" || { cat "$work/configure.log"; fail "the configure line"; }
cmake --build "$work/build" --target rotozoom palette_show \
  --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" > "$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log"; fail "build"; }

for program in rotozoom palette_show; do
  linked=$(ldd "$work/build/$program" | grep -E 'libSDL2|libgif|libpng|libjpeg|libwebp|libav|libimagequant|libz\.' || true)
  [ -z "$linked" ] || fail "$program links $linked"
done

mkdir "$work/run" && cp "$src/test.pcx" "$work/run/" && cd "$work/run"
for program in rotozoom palette_show; do
  status=0
  timeout -k 5 30 "$work/build/$program" --display none --frames 3 > out.txt 2>&1 || status=$?
  [ "$status" = 0 ] || { cat out.txt; fail "$program --display none --frames 3: status $status"; }
done

# arguments | the one line on standard error: each part the build was configured
# without is said to be left out, not missing from the machine
while IFS='|' read -r args line; do
  status=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout -k 5 30 "$work/build/rotozoom" --display none --frames 3 $args \
    > out.txt 2> err.txt || status=$?
  [ "$status" = 1 ] || fail "$args: status $status, not 1"
  [ "$(cat err.txt)" = "$line" ] || fail "$args said: $(cat err.txt)"
  [ "$(ls -A)" = "$(printf 'err.txt\nout.txt\ntest.pcx')" ] || fail "$args left: $(ls -A)"
done <<'ROWS'
--record x.gif|rotozoom: cannot record: this build records no GIF: giflib was left out when it was configured (-DROTOZOOM_WITH_GIF=OFF)
--record frames-%04d.png|rotozoom: cannot record: this build records no PNG: libpng was left out when it was configured (-DROTOZOOM_WITH_PNG=OFF)
--record x.webp|rotozoom: cannot record: this build records no WebP: libwebp was left out when it was configured (-DROTOZOOM_WITH_WEBP=OFF)
--record x.mp4|rotozoom: cannot record: this build records no MP4: FFmpeg's libavcodec and libavformat were left out when it was configured (-DROTOZOOM_WITH_MP4=OFF)
--display window|rotozoom: cannot open a window: this build has no window host: SDL2 was left out when it was configured (-DROTOZOOM_WITH_SDL2=OFF)
--picture test.pcx|rotozoom: cannot show "test.pcx": this build converts no pictures: libpng, libjpeg or giflib was left out when it was configured (-DROTOZOOM_WITH_PICTURE=OFF)
ROWS
echo "minimal build: null and terminal hosts, no recorders; ran headless, refused every recording, each part said to be left out"
