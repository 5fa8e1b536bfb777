#!/usr/bin/env bash
# Fuzzes the PCX loader with libFuzzer for FUZZ_SECONDS (60 unless set), in its
# own build in build/fuzz with the newest clang that can (tools/fuzz-clang.sh),
# seeded with the interop fixtures, the shipped picture and the regressions in
# tests/fuzz. Any finding fails the run; keep
# its input in tests/fuzz, named after what it pins, and the replay test of the
# ordinary build runs it from then on.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
dir=build/fuzz

if ! read -r cc cxx < <(bash tools/fuzz-clang.sh); then
  echo "fuzz: no clang here links libFuzzer (clang and its runtime: bash tools/install-deps.sh test)" >&2
  exit 1
fi
echo "== building the fuzz target with $cxx"
CC=$cc CXX=$cxx cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DROTOZOOM_FUZZ=ON -DROTOZOOM_BENCH=OFF > /dev/null
cmake --build "$dir" --target pcx_fuzz -j "${JOBS:-$(nproc)}"

corpus=$dir/corpus
findings=$dir/findings
mkdir -p "$corpus"
rm -rf "$findings" && mkdir -p "$findings"
cp test.pcx "$corpus/shipped.pcx"

echo "== fuzzing the PCX loader for $seconds s"
status=0
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$dir/tests/pcx_fuzz" -max_total_time="$seconds" -max_len=70000 -timeout=10 \
  -artifact_prefix="$findings/" -print_final_stats=1 \
  "$corpus" tests/fixtures tests/fuzz > "$dir/fuzz.log" 2>&1 || status=$?
tail -n 25 "$dir/fuzz.log"
if [ "$status" -ne 0 ] || [ -n "$(ls -A "$findings")" ]; then
  echo "fuzz: findings in $findings (status $status); see $dir/fuzz.log" >&2
  exit 1
fi
echo "fuzz: no findings"
