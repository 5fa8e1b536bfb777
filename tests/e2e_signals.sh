#!/usr/bin/env bash
# Signals ignored when the program starts stay ignored, as under nohup or for a
# shell's background job: a headless run goes on through them, and another
# quit signal still ends it the ordinary way, and then by that signal.
#
# usage: e2e_signals.sh ROTOZOOM_BINARY SOURCE_DIR
set -euo pipefail
bin=$1 src=$2

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || kill -KILL "$pid" 2> /dev/null || true; rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"

fail() {
  echo "FAIL: $*"
  exit 1
}

# Whether the process catches signal $2, from the mask in /proc/$1/status.
catches() {
  local mask
  mask=$(awk '/^SigCgt:/ { print $2 }' "/proc/$1/status" 2> /dev/null) || return 1
  [ -n "$mask" ] && (((0x$mask >> ($2 - 1)) & 1))
}

waitUntil() {
  for _ in $(seq 100); do
    "$@" && return 0
    sleep 0.05
  done
  return 1
}
ended() { ! kill -0 "$pid" 2> /dev/null; }

while read -r ignored ender; do
  (trap '' "$ignored" && exec "$bin" --display none --frames 1000000000) &
  pid=$!
  waitUntil catches "$pid" "$(kill -l "$ender")" || fail "the run does not get going"
  kill -s "$ignored" "$pid"
  sleep 0.3
  ended && fail "SIG$ignored, ignored from the start, ended the run"
  kill -s "$ender" "$pid"
  waitUntil ended || fail "SIG$ender does not end the run"
  status=0
  wait "$pid" || status=$?
  pid=
  [ "$status" = $((128 + $(kill -l "$ender"))) ] || fail "SIG$ignored ignored, SIG$ender: status $status"
  echo "ok: SIG$ignored ignored from the start, SIG$ender ends the run"
done << 'EOF'
HUP TERM
INT TERM
TERM INT
EOF
