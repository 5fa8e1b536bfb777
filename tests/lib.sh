# shellcheck shell=bash
# What the tests' shell scripts share; each sources it first:
#   source "$(dirname "$0")/lib.sh"
# A script that has more to show when it fails defines on_fail.

# The test failed: the reason, anything on_fail adds, status 1.
fail() {
  echo "FAIL: $*"
  if declare -F on_fail > /dev/null; then on_fail; fi
  exit 1
}

# The test cannot run here: the reason and status 77, which CTest counts as
# skipped (SKIP_RETURN_CODE).
skip() {
  echo "SKIP: $*"
  exit 77
}

# Skips unless every program named is installed.
need_tools() {
  local t
  for t in "$@"; do
    command -v "$t" > /dev/null || skip "$t is not installed (tools/install-deps.sh)"
  done
}

# Sets and exports CHROMIUM: the browser it already names, or the first
# Chromium on the PATH; skips where there is none.
find_chromium() {
  if [ -n "${CHROMIUM:-}" ]; then
    [ -x "$CHROMIUM" ] || fail "CHROMIUM=$CHROMIUM is not a program"
  else
    local name
    for name in chromium chromium-browser google-chrome; do
      CHROMIUM=$(command -v "$name" || true)
      [ -n "$CHROMIUM" ] && break
    done
    [ -n "$CHROMIUM" ] || skip "no chromium on PATH (set CHROMIUM to a browser)"
  fi
  export CHROMIUM
}

# wait_until SECONDS COMMAND...: runs COMMAND every 50 ms until it succeeds;
# false when SECONDS have passed without.
wait_until() {
  local tries=$(($1 * 20))
  shift
  while ! "$@"; do
    tries=$((tries - 1))
    [ "$tries" -gt 0 ] || return 1
    sleep 0.05
  done
}

# A private X server, for the tests that need a real one: start_xvfb FOLDER
# starts Xvfb on a free display (its log and display number in FOLDER) and
# exports DISPLAY; stop_xvfb, in the script's exit trap, stops it.
start_xvfb() {
  local fd_file=$1/xvfb.display
  # -displayfd: Xvfb picks a free display and says which; -noreset: it would
  # reset whenever its last client leaves, between two runs of the program.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3> "$fd_file" 2> "$1/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 200); do
    grep -q '^[0-9]' "$fd_file" 2> /dev/null && break
    kill -0 "$xvfb_pid" 2> /dev/null || { cat "$1/xvfb.log"; fail "Xvfb did not start"; }
    sleep 0.05
  done
  DISPLAY=":$(head -1 "$fd_file")"
  export DISPLAY
  unset WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11  # without a display SDL would quietly fall back to drawing nowhere
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
  return 0
}

# proc_stat PID: sets state, ppid, pgrp and sid of PID; false once it is gone
# (or a zombie, which its parent has yet to reap).
proc_stat() {
  local line
  { read -r line < "/proc/$1/stat"; } 2> /dev/null || return 1
  line=${line##*) }  # past the name, which may hold spaces and parentheses
  read -r state ppid pgrp sid _ <<< "$line"
  [ "$state" != Z ]
}

# session_pids SID: the processes of session SID, one pid a line. A tmux
# pane's first process leads its session; a shell with job control puts its
# jobs in groups of their own, in the same session.
session_pids() {
  local want=$1 stat pid state ppid pgrp sid
  for stat in /proc/[0-9]*/stat; do
    pid=${stat#/proc/} pid=${pid%/stat}
    proc_stat "$pid" && [ "$sid" = "$want" ] && echo "$pid"
  done
  return 0
}

# end_pids PID...: ends each: SIGTERM (and SIGCONT to one that is stopped),
# SIGKILL to what is left after 5 s; returns once none is left.
end_pids() {
  local p state ppid pgrp sid
  [ $# -gt 0 ] || return 0
  kill -TERM "$@" 2> /dev/null
  for p in "$@"; do proc_stat "$p" && [ "$state" = T ] && kill -CONT "$p" 2> /dev/null; done
  wait_until 5 none_alive "$@" && return 0
  kill -KILL "$@" 2> /dev/null
  wait_until 5 none_alive "$@" || echo "still there after SIGKILL: $*"
}
none_alive() {
  # shellcheck disable=SC2034  # proc_stat sets them
  local p state ppid pgrp sid
  for p in "$@"; do proc_stat "$p" && return 1; done
  return 0
}

# end_tmux SOCKET: ends what runs in the tmux server's panes, while its
# terminals are still there, then the server, and waits for it to go. Killing
# the server first hangs up the terminals under programs that may be exiting,
# and a hang-up sends their group SIGHUP and then SIGCONT: a SIGCONT that
# comes while the sanitizer build's leak checker stops the world at exit
# cancels the stop its tracer waits for, and the program spins for ever.
end_tmux() {
  local socket=$1 server panes pane p rest=()
  [ -S "$socket" ] || return 0
  server=$(tmux -S "$socket" display -p '#{pid}' 2> /dev/null) || return 0
  panes=$(tmux -S "$socket" list-panes -a -F '#{pane_pid}' 2> /dev/null)
  for pane in $panes; do
    for p in $(session_pids "$pane"); do [ "$p" != "$pane" ] && rest+=("$p"); done
  done
  end_pids "${rest[@]}"  # the programs first, on the terminals they have
  tmux -S "$socket" kill-server 2> /dev/null
  # shellcheck disable=SC2086
  wait_until 5 none_alive "$server" $panes || end_pids "$server" $panes
  rest=()  # what the shells started meanwhile, left in their sessions
  for pane in $panes; do mapfile -t -O "${#rest[@]}" rest < <(session_pids "$pane"); done
  end_pids "${rest[@]}"
  rm -f "$socket"
}
