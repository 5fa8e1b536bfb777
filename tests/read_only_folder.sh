#!/usr/bin/env bash
# Every program run in a folder it may not write says so in one line, naming
# the file or folder and the reason, with status 1, and leaves nothing there:
# palette_show (its palette's file), the recorder, and the tools' outputs.
# The folder is read-only by a read-only bind mount in a mount namespace of the
# test's own (as root, whom permission bits do not stop), else by its bits.
# Usage: read_only_folder.sh SOURCE_DIR ROTOZOOM|- PALETTE_SHOW MAKE_TEST_PCX PCXCONVERT|- PCXVIEW|-
# (- for a program the build lacks; for rotozoom, where it records no GIF)
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
src=$(realpath "$1") rotozoom=$2 palette_show=$(realpath "$3") make_test_pcx=$(realpath "$4")
pcxconvert=$5 pcxview=$6
for program in rotozoom pcxconvert pcxview; do
  [ "${!program}" = - ] || printf -v "$program" '%s' "$(realpath "${!program}")"
done
if [ "$(id -u)" -eq 0 ] && [ -z "${READ_ONLY_NAMESPACE:-}" ]; then
  unshare -m true 2> /dev/null || skip "no mount namespaces here, and root writes any folder"
  exec unshare -m --propagation private env READ_ONLY_NAMESPACE=1 bash "$0" \
    "$src" "$rotozoom" "$palette_show" "$make_test_pcx" "$pcxconvert" "$pcxview"
fi

work=$(mktemp -d)
trap 'cd /; umount "$work/ro" 2> /dev/null || chmod -R u+w "$work"; rm -rf "$work"' EXIT
mkdir "$work/ro"
cp "$src/test.pcx" "$work/ro/"
cp "$src/tests/fixtures/source.png" "$work/ro/photo.png"
if [ -n "${READ_ONLY_NAMESPACE:-}" ]; then
  mount --bind -o ro "$work/ro" "$work/ro"
else
  chmod a-w "$work/ro"
fi
cd "$work/ro"
reason=$( (: > probe) 2>&1 | sed 's/.*: //') || true
[ -n "$reason" ] || skip "the folder could still be written"
before=$(ls -A)

failed=0
# program | arguments | the one line on standard error
while IFS='|' read -r program args line; do
  case $program in
    rotozoom) tool=$rotozoom ;;
    palette_show) tool=$palette_show ;;
    make_test_pcx) tool=$make_test_pcx ;;
    pcxconvert) tool=$pcxconvert ;;
    pcxview) tool=$pcxview ;;
  esac
  [ "$tool" != - ] || continue
  status=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout -k 5 60 "$tool" $args > /dev/null 2> "$work/err.txt" || status=$?
  if [ "$status" -ne 1 ] || [ "$(cat "$work/err.txt")" != "$program: $line: $reason" ]; then
    echo "FAIL: $program $args: status $status, said: $(cat "$work/err.txt")"
    failed=1
  fi
  [ "$(ls -A)" = "$before" ] || { echo "FAIL: $program $args left: $(ls -A)"; failed=1; }
done <<ROWS
palette_show|--display none --fps 0 --frames 100000|cannot make a folder for the palette's file in "$work/ro"
rotozoom|--display none --frames 3 --record run.gif|cannot record: "run.gif"
make_test_pcx|out.pcx|cannot write "out.pcx"
pcxconvert|photo.png out.pcx|cannot write "out.pcx"
pcxview|test.pcx out.png|cannot write "out.png"
ROWS
[ "$failed" -eq 0 ] && echo "in a read-only folder ($reason): each program said why in one line"
exit "$failed"
