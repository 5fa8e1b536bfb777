#!/usr/bin/env bash
# tools/run-demo.sh as a user runs it, from a folder of their own: every
# relative path in the options is theirs (a --picture, a --record), the
# test.pcx there is the one shown, and without one the shipped picture is,
# exactly as the program shows it from a folder that holds it.
# Usage: run_demo.sh REPOSITORY BUILD_DIR (a build with rotozoom built already)
set -euo pipefail
repo=$(realpath "$1")
BUILD_DIR=$(realpath "$2")
export BUILD_DIR
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
clip=run-demo-test-$$.gif  # a name the repository cannot hold already
mkdir -p "$tmp/empty/frames" "$tmp/100%/frames" "$tmp/own" "$tmp/photos" "$tmp/mine"
echo "not a picture" > "$tmp/own/test.pcx"
cp "$repo/tests/fixtures/source.png" "$tmp/photos/photo.png"
cp "$repo/tests/fixtures/pil-palette.pcx" "$tmp/mine/test.pcx"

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
empty|--record frames/%04d.png|0|frames/0003.png|
empty|--record=$clip|0|$clip|
empty|--frames 3 --record $clip --monitor vga|0|$clip|
photos|--picture photo.png --record $clip|0|$clip|
photos|--picture=photo.png --fit contain --record frames-$$-%02d.png|0|frames-$$-03.png|
photos|--picture missing.png|1||cannot show "missing.png": No such file or directory
own|--picture ../photos/photo.png --record $clip|0|$clip|
100%|--record frames/%04d.png|0|frames/0003.png|
100%|--record $clip|0|$clip|
own|--record $clip|1||cannot load "test.pcx": shorter than the 128-byte header
ROWS

# A build folder that cannot be made (a read-only clone): one line naming it,
# the reason, and the way out.
status=0
(cd "$tmp/empty" && BUILD_DIR=$tmp/own/test.pcx/build timeout -k 5 60 bash "$repo/tools/run-demo.sh") \
  > "$tmp/out.txt" 2>&1 || status=$?
line="run-demo.sh: cannot make the build folder \"$tmp/own/test.pcx/build\": Not a directory; set BUILD_DIR to a folder you can write"
if [ "$status" -ne 1 ] || ! grep -qxF -- "$line" "$tmp/out.txt"; then
  echo "FAIL: a build folder that cannot be made: status $status, output:"
  cat "$tmp/out.txt"
  failed=1
fi

# What shows is what the program itself shows from a folder holding the
# picture: the shipped one where there is no test.pcx, else the one there.
mkdir "$tmp/direct"
first_frame() {  # FOLDER PROGRAM [OPTIONS...]: frame 0 of a run there, as frame.png
  local folder=$1
  shift
  rm -rf "$tmp/f" && mkdir "$tmp/f"
  (cd "$folder" && timeout -k 5 120 "$@" --display none --frames 0 --record "$tmp/f/%02d.png") \
    > "$tmp/out.txt" 2>&1 || { echo "FAIL: $* in $folder:"; cat "$tmp/out.txt"; failed=1; }
  mv "$tmp/f/00.png" "$folder/frame.png" 2> /dev/null || true
}
for picture in "$repo/test.pcx" "$tmp/mine/test.pcx"; do
  cp "$picture" "$tmp/direct/test.pcx"
  first_frame "$tmp/direct" "$BUILD_DIR/rotozoom"
  folder=$tmp/empty
  [ "$picture" = "$repo/test.pcx" ] || folder=$tmp/mine
  first_frame "$folder" bash "$repo/tools/run-demo.sh"
  cmp -s "$tmp/direct/frame.png" "$folder/frame.png" ||
    { echo "FAIL: in $(basename "$folder"), the script does not show $picture as the program does"; failed=1; }
done
[ "$failed" -eq 0 ] && echo "run-demo.sh from a user's folders: passed"
exit "$failed"
