#!/usr/bin/env bash
# Recording onto a disk that fills up, as a user meets it: a real 300 KiB
# tmpfs in a mount namespace of the test's own (so no mount outlives it), and
# under a file size limit (ulimit -f), whose signal would end the process with
# no word. The run ends at once with status 1 and the reason naming the file,
# an earlier GIF, WebP or MP4 stays as it was, PNG frames stop at the last
# whole one, and in a terminal under tmux the screen is given back.
#
# usage: e2e_record.sh ROTOZOOM_BINARY SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
bin=$1 src=$2
if [ -z "${E2E_RECORD_NAMESPACE:-}" ]; then
  [ "$(id -u)" -eq 0 ] || skip "mounting a tmpfs needs root"
  unshare -m true 2> /dev/null || skip "no mount namespaces here"
  exec unshare -m --propagation private env E2E_RECORD_NAMESPACE=1 bash "$0" "$@"
fi

work=$(mktemp -d)
tm() { tmux -S "$work/tmux" "$@"; }
trap 'end_tmux "$work/tmux"; umount "$work/full" 2> /dev/null || true; rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"
mkdir full
mount -t tmpfs -o size=300k tmpfs full

# Each run would last hours: a bound of 20 s shows it ended at once.
# usage: expect_failure TARGET NAMED [REASON [BLOCKS]] (NAMED an extended
# regular expression for the file the message names; BLOCKS a file size limit)
expect_failure() {
  local target=$1 named=$2 reason=${3:-No space left on device} limit=${4:-unlimited} status=0
  (ulimit -f "$limit" && exec timeout -k 2 20 "$bin" --display none --frames 100000000 \
    --record "$target") 2> err.txt || status=$?
  [ "$status" -eq 1 ] || fail "$target: status $status, not 1 ($(cat err.txt))"
  grep -Eqx "rotozoom: recording failed: \"$named\": $reason" err.txt ||
    fail "$target: said '$(cat err.txt)'"
}
records() { ! "$bin" --display none --frames 1 --record "probe.$1" 2>&1 | grep -q 'this build records no'; }

# A GIF: the old one stays, and nothing is left beside it.
echo "an earlier recording" > full/run.gif
expect_failure full/run.gif 'full/run\.gif'
[ "$(cat full/run.gif)" = "an earlier recording" ] || fail "the earlier GIF was changed"
[ "$(ls -A full)" = "run.gif" ] || fail "left in the folder: $(ls -A full)"
echo "GIF on a full disk: the old file kept, status 1"
rm full/run.gif

# A WebP and an MP4, where the build has them: the same.
for kind in webp mp4; do
  if ! records "$kind"; then
    echo "$kind on a full disk: skipped, this build records no $kind"
    continue
  fi
  echo "an earlier recording" > "full/run.$kind"
  expect_failure "full/run.$kind" "full/run\\.$kind"
  [ "$(cat "full/run.$kind")" = "an earlier recording" ] || fail "the earlier $kind was changed"
  [ "$(ls -A full)" = "run.$kind" ] || fail "left in the folder: $(ls -A full)"
  rm "full/run.$kind"
  echo "$kind on a full disk: the old file kept, status 1"
done

# Past a file size limit of 128 KiB: the same, the old file kept, nothing left beside it.
mkdir limited
for kind in gif webp mp4; do
  records "$kind" || continue
  echo "an earlier recording" > "limited/run.$kind"
  expect_failure "limited/run.$kind" "limited/run\\.$kind" 'File too large' 128
  [ "$(cat "limited/run.$kind")" = "an earlier recording" ] || fail "the earlier $kind was changed"
  [ "$(ls -A limited)" = "run.$kind" ] || fail "left in the folder: $(ls -A limited)"
  rm "limited/run.$kind"
  echo "$kind past a file size limit: the old file kept, status 1"
done

# PNG frames: every file there is a whole picture (it ends with IEND).
expect_failure full/%05d.png 'full/[0-9]{5}\.png'
count=$(find full -mindepth 1 -maxdepth 1 ! -name '.*' | wc -l)
[ "$count" -gt 1 ] || fail "only $count PNG frames before the disk was full"
for f in full/*.png; do
  [ "$(tail -c 12 "$f" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ] ||
    fail "$f is not a whole PNG"
done
rm -f full/*.png
echo "PNG frames on a full disk: $count whole frames, status 1"

# In a terminal: the screen comes back, with the reason on it.
command -v tmux > /dev/null || { echo "tmux not installed: terminal case skipped"; exit 0; }
tm -f /dev/null new-session -d -s t -x 160 -y 50 -e COLORTERM=truecolor \
  "'$bin' --display terminal --frames 100000000 --record full/run.gif; echo status=\$?; sleep 60"
for _ in $(seq 1 200); do
  tm capture-pane -p -t t | grep -q '^status=' && break
  sleep 0.1
done
pane=$(tm capture-pane -p -t t)
grep -qx 'status=1' <<< "$pane" || fail "terminal run did not end with status 1: $pane"
grep -qF 'rotozoom: recording failed: "full/run.gif": No space left on device' <<< "$pane" ||
  fail "the reason is not on the terminal: $pane"
[ "$(tm display -p -t t '#{alternate_on}#{cursor_flag}')" = 01 ] ||
  fail "the terminal was not given back (alternate screen, cursor)"
[ -z "$(ls -A full)" ] || fail "left in the folder: $(ls -A full)"
echo "terminal run on a full disk: status 1, the terminal given back"
