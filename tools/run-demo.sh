#!/usr/bin/env bash
# Builds the demonstration and the programs beside it (palette_show, the gallery, the
# tools), then runs it in the folder you are in with your options as they
# are, so that every relative path in them is yours. It shows the test.pcx
# there; where there is none, the program shows the picture the project
# ships, found from the build folder. Try --help.
# BUILD_DIR sets the build folder (the repository's build/release when not set).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-deps.sh" run
build=${BUILD_DIR:-$repo/build/release}
# A clone that cannot be written (or a BUILD_DIR that cannot be made): one line, and the way out.
why=$(mkdir -p "$build" 2>&1) || {
  echo "run-demo.sh: cannot make the build folder \"$build\": ${why##*: }; set BUILD_DIR to a folder you can write" >&2
  exit 1
}
build=$(cd "$build" && pwd)

log=$build/run-demo.log
# A folder configured already keeps its own settings (the test command's, say).
if [ ! -f "$build/CMakeCache.txt" ]; then
  echo "building the demonstration in $build (a minute or so the first time)"
  cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=Release > "$log" 2>&1 || {
    echo "run-demo.sh: cmake failed; the end of $log:" >&2
    tail -n 30 "$log" >&2
    exit 1
  }
fi
cmake --build "$build" -j "$(nproc)" --target programs > "$log" 2>&1 || {
  echo "run-demo.sh: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

exec "$build/rotozoom" "$@"
