#!/usr/bin/env bash
# Builds the demonstration and runs it from the folder you are in, on the
# test.pcx there. Where there is none it runs in the repository, on the picture
# the project ships, with a relative --record path made absolute first, so that
# a recording still lands where you are. Any options are passed on (try --help).
# BUILD_DIR sets the build folder (the repository's build/release when not set).
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
bash "$repo/tools/install-deps.sh" run
build=$(mkdir -p "${BUILD_DIR:-$repo/build/release}" && cd "${BUILD_DIR:-$repo/build/release}" && pwd)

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
cmake --build "$build" -j "$(nproc)" --target rotozoom > "$log" 2>&1 || {
  echo "run-demo.sh: the build failed; the end of $log:" >&2
  tail -n 30 "$log" >&2
  exit 1
}

# A --record path relative to the folder you are in, for a program run elsewhere.
# A % in the folders of a name is a character of theirs: only the file name is a pattern.
absolute() {
  case $1 in
    /* | '') printf '%s' "$1" ;;
    *) printf '%s' "$PWD/$1" ;;
  esac
}

args=("$@")
if [ ! -e test.pcx ] && [ ! -L test.pcx ]; then
  for ((i = 0; i < ${#args[@]}; i++)); do
    case ${args[i]} in
      --display | --monitor | --scale | --fps | --frames) i=$((i + 1)) ;;  # a value, not a path
      --record)
        if [ $((i + 1)) -lt ${#args[@]} ]; then
          i=$((i + 1))
          args[i]=$(absolute "${args[i]}") || exit 2
        fi
        ;;
      --record=*) args[i]=--record=$(absolute "${args[i]#--record=}") || exit 2 ;;
    esac
  done
  cd "$repo"
fi
exec "$build/rotozoom" "${args[@]}"
