#!/usr/bin/env bash
# memcheck over a short headless run: no error and no leak.
# usage: valgrind_headless.sh ROTOZOOM_BINARY SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
need_tools valgrind
bin=$1 src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible \
  "$bin" --display none --fps 0 --frames 100 --record run.gif
echo "memcheck clean over a run"

# The way out when the picture is missing frees what it allocated too (a copy
# of the program outside the build tree, which finds no shipped picture).
rm test.pcx
mkdir loose && cp "$bin" loose/rotozoom
status=0
valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible \
  loose/rotozoom --display none --frames 10 2> err.txt || status=$?
cat err.txt
[ "$status" -eq 1 ] || { echo "a missing picture ended with status $status, not 1"; exit 1; }
echo "memcheck clean without a picture"

# Pictures cut off, inside the header and inside the pixels' chunk: refused
# with our one line, and no library reads bytes the file never had.
printf '\211PNG\r\n\032\n\0\0' > ten-bytes.png
printf '\211PNG\r\n\032\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\10\6\0\0\0\37\25\304\211\0\0\0\rIDATx' > cut.png
for picture in ten-bytes.png cut.png; do
  status=0
  valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
    --errors-for-leak-kinds=definite,indirect,possible \
    "$bin" --picture "$picture" --display none --frames 10 2> err.txt || status=$?
  cat err.txt
  [ "$status" -eq 1 ] || { echo "$picture ended with status $status, not 1"; exit 1; }
  [ "$(wc -l < err.txt)" -eq 1 ] || { echo "$picture printed more than one line"; exit 1; }
done
echo "memcheck clean on PNG files cut short"
