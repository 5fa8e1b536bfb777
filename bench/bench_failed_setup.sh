#!/usr/bin/env bash
# The benchmarks of the shipped picture given a picture by --picture: one that
# is missing or is no picture makes the run report the error and exit 1 (never
# a crash or an abort), and one far deeper than the loader's 68 characters is
# read and timed.
# Usage: bench_failed_setup.sh ROTOZOOM_BENCH TERMINAL_BENCH TEST_PCX
set -euo pipefail
rotozoom_bench=$1 terminal_bench=$2 shipped=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
deep=$tmp/$(printf 'a-rather-long-folder-name-%02d/' 1 2 3)
mkdir -p "$deep"
cp "$shipped" "$deep/test.pcx"
head -c 3000 /dev/zero > "$tmp/zeros.pcx"

failed=0
# benchmark | picture | status | what the output must hold
while IFS='|' read -r bench picture want holds; do
  status=0
  case $bench in
    rotozoom) cmd=("$rotozoom_bench" '--benchmark_filter=LoadPCXFile|PcxDecode.*/1$') ;;
    terminal) cmd=("$terminal_bench") ;;
  esac
  timeout -k 5 60 "${cmd[@]}" --benchmark_min_time=0.001 --picture="$picture" \
    > "$tmp/out.txt" 2>&1 || status=$?
  if [ "$status" -ne "$want" ] || ! grep -qF -- "$holds" "$tmp/out.txt"; then
    echo "FAIL: $bench with $picture: status $status (want $want), output:"
    cat "$tmp/out.txt"
    failed=1
  fi
done <<ROWS
rotozoom|$tmp/missing.pcx|1|cannot load $tmp/missing.pcx: No such file or directory
rotozoom|$tmp/zeros.pcx|1|could not be set up or checked
terminal|$tmp/missing.pcx|1|could not be set up or checked
terminal|$tmp/zeros.pcx|1|cannot load $tmp/zeros.pcx
rotozoom|${deep}test.pcx|0|BM_LoadPCXFile
terminal|${deep}test.pcx|0|BM_TerminalFrame
ROWS
exit "$failed"
