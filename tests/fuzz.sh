#!/usr/bin/env bash
# Fuzzes with libFuzzer, in its own build in build/fuzz with the newest clang
# that can (tools/fuzz-clang.sh), for FUZZ_SECONDS in all (60 unless set),
# split between two targets: the PCX loader, seeded with the interop
# fixtures, the shipped picture and the regressions in tests/fuzz; and the
# picture converter's sizing and decoding, seeded with tests/fuzz-picture and
# the same files. Any finding fails the run; keep its
# input in the target's folder, named after what it pins, and the replay
# tests of the ordinary build run it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build/fuzz

if ! read -r cc cxx < <(bash tools/fuzz-clang.sh); then
  echo "fuzz: no clang here links libFuzzer (clang and its runtime: bash tools/install-deps.sh test)" >&2
  exit 1
fi
echo "== building the fuzz targets with $cxx"
CC=$cc CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROTOZOOM_FUZZ=ON -DROTOZOOM_BENCH=OFF > /dev/null
# The converter's target exists where its libraries were found.
targets=(pcx_fuzz)
[[ $(cmake --build "$dir" --target help) == *picture_fuzz* ]] && targets+=(picture_fuzz)
cmake --build "$dir" --target "${targets[@]}" -j "${JOBS:-$(nproc)}"

# fuzz TARGET SECONDS MAX_LEN SEEDS...
status=0
fuzz() {
  local target=$1 time=$2 max_len=$3
  shift 3
  local corpus=$dir/corpus-$target findings=$dir/findings-$target log=$dir/$target.log
  mkdir -p "$corpus"
  rm -rf "$findings" && mkdir -p "$findings"
  cp test.pcx "$corpus/shipped.pcx"
  echo "== fuzzing $target for $time s"
  local rc=0
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$dir/tests/$target" -max_total_time="$time" -max_len="$max_len" -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 \
    "$corpus" "$@" > "$log" 2>&1 || rc=$?
  tail -n 25 "$log"
  if [ "$rc" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
    echo "fuzz: $target: findings in $findings (status $rc); see $log" >&2
    status=1
  fi
}

share=$((seconds / ${#targets[@]}))
fuzz pcx_fuzz "$share" 70000 tests/fixtures tests/fuzz
if [ ${#targets[@]} -gt 1 ]; then
  fuzz picture_fuzz $((seconds - share)) 20000 tests/fuzz-picture tests/fixtures tests/fuzz
fi
[ "$status" -eq 0 ] && echo "fuzz: no findings"
exit "$status"
