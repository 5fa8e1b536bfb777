# shellcheck shell=bash
# Sourced by the bench scripts that time whole processes.

# microseconds COMMAND...: its wall time, its output dropped.
microseconds() {
  local start
  start=$(date +%s%N)
  "$@" > /dev/null
  echo $((($(date +%s%N) - start) / 1000))
}
