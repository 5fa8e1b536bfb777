#!/usr/bin/env bash
# Fails, naming them, when processes of the build in BUILD_DIR are still
# running: its programs (the executable under BUILD_DIR), or anything started
# as one of them. Run once the tests are over (a CTest fixture's cleanup, the
# end of tests/run.sh): every test ends what it starts, and a process left
# behind would go on, spinning or holding files, long after the suite. Those
# found are ended, so that they do not outlive the report.
#
# usage: processes_left.sh BUILD_DIR
set -uo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
build=$(realpath "$1")

# What still runs under the one that runs this (ctest: the tests not over
# yet) is not left behind; what was left has lost its parent, and hangs from
# init or a subreaper.
runner=$PPID
under_runner() {
  # shellcheck disable=SC2034  # proc_stat sets them
  local p=$1 state ppid pgrp sid
  while [ "$p" -gt 1 ]; do
    [ "$p" = "$runner" ] && return 0
    proc_stat "$p" || return 1
    p=$ppid
  done
  return 1
}

left() {
  local stat pid exe first
  for stat in /proc/[0-9]*/stat; do
    pid=${stat#/proc/} pid=${pid%/stat}
    [ "$pid" = $$ ] && continue
    exe=$(readlink "/proc/$pid/exe" 2> /dev/null) || exe=
    first=
    { read -r -d '' first < "/proc/$pid/cmdline"; } 2> /dev/null
    [[ $first == /* ]] || first=
    case "$exe/ $first" in "$build"/* | *" $build"/*) under_runner "$pid" || echo "$pid" ;; esac
  done
}

# A test that has just ended may still be reaping what it ended.
found=
for _ in $(seq 20); do
  found=$(left)
  [ -z "$found" ] && exit 0
  sleep 0.25
done
echo "FAIL: processes of $build outlived the tests:"
for pid in $found; do
  echo "  $pid: $({ tr "\0" " " < "/proc/$pid/cmdline"; } 2> /dev/null)(in $(readlink "/proc/$pid/cwd" 2> /dev/null))"
done
# shellcheck disable=SC2086
end_pids $found
exit 1
