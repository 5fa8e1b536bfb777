#!/usr/bin/env bash
# pcxview takes any path the system takes, however deep (the loader itself
# refuses names over 68 characters): each row loads the shipped picture by
# another kind of path and must write the PNG its short name gives; a file that
# is not there fails with status 1 and the reason, under the name it was given.
# Usage: pcxview_paths.sh PCXVIEW SOURCE_DIR
set -euo pipefail
pcxview=$(realpath "$1") source=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

deep=$tmp/$(printf 'a-rather-long-folder-name-%02d/' 1 2 3) deep=${deep%/}
long=$(printf 'p%.0s' {1..120}).pcx
mkdir -p "$deep"
cp "$source/test.pcx" test.pcx
cp test.pcx "$deep/test.pcx"
cp test.pcx "$deep/$long"
ln -s "$deep/test.pcx" link.pcx
timeout 20 "$pcxview" test.pcx reference.png

failed=0
# input | output
while IFS='|' read -r input output; do
  rm -f "$output"
  if ! timeout 20 "$pcxview" "$input" "$output" 2> err.txt; then
    echo "FAIL: $input: $(cat err.txt)"
    failed=1
  elif ! cmp -s reference.png "$output"; then
    echo "FAIL: $input: $output is not the picture"
    failed=1
  fi
done <<ROWS
$tmp/test.pcx|out.png
$deep/test.pcx|out.png
$deep/$long|$deep/out.png
$deep/../$(basename "$deep")/test.pcx|out.png
link.pcx|$deep/$long.png
ROWS

# input | what the message must hold
while IFS='|' read -r input reason; do
  status=0
  timeout 20 "$pcxview" "$input" out.png 2> err.txt || status=$?
  if [ "$status" -ne 1 ] || ! grep -qF "\"$input\": $reason" err.txt; then
    echo "FAIL: $input: status $status, said: $(cat err.txt)"
    failed=1
  fi
done <<ROWS
$deep/missing.pcx|No such file or directory
$deep|Is a directory
ROWS
exit "$failed"
