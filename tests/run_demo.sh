#!/usr/bin/env bash
# tools/run-demo.sh as a user runs it, from a folder of their own: the test.pcx
# there is the one shown, and without one the shipped picture is, and either
# way a relative --record path lands in the user's folder, not the repository.
# Usage: run_demo.sh REPOSITORY BUILD_DIR (a build with rotozoom built already)
set -euo pipefail
repo=$1
export BUILD_DIR=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
clip=run-demo-test-$$.gif  # a name the repository cannot hold already
mkdir -p "$tmp/empty/frames-$$" "$tmp/100%/frames-$$" "$tmp/own"
echo "not a picture" > "$tmp/own/test.pcx"

failed=0
# folder | options after --display none --fps 0 --frames 2 | status | file made there | output holds
while IFS='|' read -r folder options want made holds; do
  status=0
  # shellcheck disable=SC2086 # the options are split on purpose
  (cd "$tmp/$folder" && timeout -k 5 120 bash "$repo/tools/run-demo.sh" \
    --display none --fps 0 --frames 2 $options) > "$tmp/out.txt" 2>&1 || status=$?
  if [ "$status" -ne "$want" ] || { [ -n "$made" ] && [ ! -f "$tmp/$folder/$made" ]; } ||
    { [ -n "$holds" ] && ! grep -qF -- "$holds" "$tmp/out.txt"; }; then
    echo "FAIL: in $folder with $options: status $status (want $want), output:"
    cat "$tmp/out.txt"
    failed=1
  fi
  # (a frame pattern that went there would fail: the repository has no frames/ of the test's)
  if [ -e "$repo/$clip" ]; then
    echo "FAIL: in $folder with $options: the recording went into the repository"
    rm -f "$repo/$clip"
    failed=1
  fi
done <<ROWS
empty|--record frames-$$/%04d.png|0|frames-$$/0003.png|
empty|--record=$clip|0|$clip|
empty|--frames 3 --record $clip --monitor vga|0|$clip|
100%|--record frames-$$/%04d.png|0|frames-$$/0003.png|
100%|--record $clip|0|$clip|
own|--record $clip|1||cannot load "test.pcx": shorter than the 128-byte header
ROWS
exit "$failed"
