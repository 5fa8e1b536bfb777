#!/usr/bin/env bash
# Measures the web page's goals once: the sizes of its files (plain and
# compressed as sent), the first picture's time served by run-web.sh (on the
# loopback and on "Fast 3G"), the frame rate, a 12-megapixel JPEG's time to
# the screen and the memory over 1500 pictures in headless Chromium, and the
# portable renderer in WebAssembly with and without SIMD (checked bit for bit
# against the plain loop before it is timed).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/web-measure
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S "$root/web" -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release -DROTOZOOM_WEB_OUTPUT="$work/page" > /dev/null
cmake --build "$work/cmake" -j "${JOBS:-4}" > /dev/null

renderer=("$root/bench/web_render.cpp" "$root/gfx/rotate_portable.cpp" "$root/gfx/rotate.cpp" "$root/gfx/gfxmath.cpp")
for simd in off on; do
  flags=()
  [ $simd = on ] && flags=(-msimd128)
  # The oracle (the plain loop it is checked against) is the tests' own, under tests/.
  em++ -std=c++20 -O3 "${flags[@]}" -I"$root" -I"$root/tests" "${renderer[@]}" -sENVIRONMENT=node -o "$work/render-simd-$simd.js"
  echo "portable renderer, WebAssembly SIMD $simd: $(node --no-experimental-fetch "$work/render-simd-$simd.js")"
done

cd "$root/tests/web"
[ -d node_modules ] || timeout -k 5 120 npm ci --no-audit --no-fund --loglevel=error > /dev/null
timeout -k 5 1200 node measure.mjs "$work/page" "$root"
