#!/usr/bin/env bash
# The test command: installs what the tests need, then builds and runs the
# suite twice, a Release build and one with AddressSanitizer and UBSan (any
# report fails). Every suite runs, whatever the one before it did. Build and
# test output goes to logs in each build folder; what is printed is a line per
# suite, the output of any test that failed, and last a line of the form
# "tests: N passed, M failed" (a suite that does not build counts as one failed,
# and so does a build with processes still running after its suite).
# JOBS sets the parallel jobs (all processors when not set).
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1
bash tools/install-deps.sh test || exit 1

jobs=${JOBS:-$(nproc)}
passed=0 failed=0 summary=()

# record NAME PASSED FAILED NOTE: a suite's counts, for the summary at the end. A
# suite of another kind is a function like ctest_suite that ends by calling it.
record() {
  passed=$((passed + $2)) failed=$((failed + $3))
  summary+=("$(printf '%-9s %5d passed, %d failed%s' "$1:" "$2" "$3" "${4:+, $4}")")
}

# ctest_suite NAME DIR CMAKE_ARGS...: configures and builds DIR, runs its CTest suite.
ctest_suite() {
  local name=$1 dir=$2
  shift 2
  mkdir -p "$dir"
  local build_log=$dir/build.log test_log=$dir/test.log start=$SECONDS
  echo "== $name: building in $dir"
  if ! { cmake -S . -B "$dir" "$@" && cmake --build "$dir" -j "$jobs"; } > "$build_log" 2>&1; then
    # The errors themselves, which a parallel build can leave far from the end.
    echo "$name: the build failed; from $build_log:"
    grep -E -m 20 'error|Error' "$build_log" || tail -n 30 "$build_log"
    record "$name" 0 1 "did not build"
    return
  fi
  echo "== $name: testing (log in $test_log)"
  ctest --test-dir "$dir" -j "$jobs" --timeout 600 --no-tests=error --output-on-failure \
    > "$test_log" 2>&1
  # "100% tests passed, 0 tests failed out of 636", and "  630 - name (Skipped)" lines
  local counts total fails skipped
  counts=$(sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+)$/\1 \2/p' "$test_log")
  if [ -z "$counts" ]; then
    echo "$name: ctest gave no summary; the end of $test_log:"
    tail -n 30 "$test_log"
    record "$name" 0 1 "did not run"
    return
  fi
  read -r fails total <<< "$counts"
  skipped=$(grep -cE '^[[:space:]]*[0-9]+ - .* \(Skipped\)$' "$test_log")
  if [ "$fails" -gt 0 ]; then
    echo "$name: $fails failed; their output:"
    # Everything but the lines of tests that started, passed or were skipped.
    grep -vE '^ +Start +[0-9]+: |^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* (Passed|\*\*\*Skipped) +[0-9.]+ sec$' \
      "$test_log"
  fi
  record "$name" $((total - fails - skipped)) "$fails" \
    "$( [ "$skipped" -gt 0 ] && echo "$skipped skipped, ")$((SECONDS - start)) s"
}

ctest_suite release build/release -DCMAKE_BUILD_TYPE=Release -DROTOZOOM_TESTS=ON -DROTOZOOM_BENCH=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest_suite sanitize build/sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROTOZOOM_SANITIZE=ON \
  -DROTOZOOM_TESTS=ON -DROTOZOOM_BENCH=ON

# Nothing of either build is still running once its suite is over: a test
# that leaves a process behind fails the run, the process named.
for dir in build/release build/sanitize; do
  if bash tests/processes_left.sh "$dir"; then
    record "left:${dir#build/}" 1 0
  else
    record "left:${dir#build/}" 0 1 "processes outlived the suite"
  fi
done

printf '%s\n' "${summary[@]}"
echo "tests: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
