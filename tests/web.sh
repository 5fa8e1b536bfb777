#!/usr/bin/env bash
# The web page end to end: builds it with emscripten, installs the test
# driver (npm ci) and runs the browser tests in headless Chromium.
#
#   tests/web.sh [REFERENCE_TOOL [WORK_DIR]]
#
# REFERENCE_TOOL is the native web_reference helper (default: the one in
# build/release, built there if missing); WORK_DIR holds the page's build
# (default build/web-test). Exits 77, with a message, where emscripten,
# Chromium or node is missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
reference=${1:-}
work=${2:-$root/build/web-test}
source "$root/tests/lib.sh"

skip() {
  echo "web tests skipped: $*"
  exit 77
}
command -v emcmake > /dev/null || skip "emscripten is not installed (tools/install-deps.sh)"
command -v node > /dev/null && command -v npm > /dev/null || skip "node and npm are not installed"
find_chromium

mkdir -p "$work"
work=$(cd "$work" && pwd)
if [ -n "$reference" ]; then
  reference=$(cd "$(dirname "$reference")" && pwd)/$(basename "$reference")
else
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release > /dev/null
  cmake --build "$root/build/release" --target web_reference -j "${JOBS:-4}" > /dev/null
  reference=$root/build/release/tests/web_reference
fi

# Debian's emscripten runs its JavaScript tools with the system node, which
# finds their modules (acorn among them) only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
emcmake cmake -S "$root/web" -B "$work/cmake" -DCMAKE_BUILD_TYPE=Release \
  -DROTOZOOM_WEB_OUTPUT="$work/page" > /dev/null
cmake --build "$work/cmake" -j "${JOBS:-4}" > /dev/null

cd "$root/tests/web"
timeout -k 5 120 npm ci --no-audit --no-fund --loglevel=error > /dev/null
ROTOZOOM_WEB_DIR=$work/page ROTOZOOM_SOURCE_DIR=$root ROTOZOOM_WEB_REFERENCE=$reference \
  ROTOZOOM_WEB_SINGLE_FILE=$work/cmake/rotozoom.html \
  timeout -k 10 300 node --test --test-concurrency=1 page.test.mjs gallery.test.mjs
