#!/usr/bin/env bash
# Signals ignored when the program starts stay ignored, as under nohup or for a
# shell's background job: a headless run goes on through them, and another
# quit signal still ends it the ordinary way, and then by that signal. And
# Ctrl-C stops a shell loop of runs.
#
# usage: e2e_signals.sh ROTOZOOM_BINARY SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
bin=$1 src=$2

work=$(mktemp -d)
pid=
trap '[ -z "$pid" ] || { kill -KILL "$pid"; wait "$pid"; } 2> /dev/null; rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"

# Whether the process catches (ignores) signal $2, from the mask in /proc/$1/status.
signal_mask_has() {
  local mask
  mask=$(awk -v field="$3:" '$1 == field { print $2 }' "/proc/$1/status" 2> /dev/null) || return 1
  [ -n "$mask" ] && (((0x$mask >> ($2 - 1)) & 1))
}
catches() { signal_mask_has "$1" "$2" SigCgt; }
ignores() { signal_mask_has "$1" "$2" SigIgn; }

ended() { ! kill -0 "$pid" 2> /dev/null; }

while read -r ignored ender; do
  (trap '' "$ignored" && exec "$bin" --display none --fps 70 --frames 1000000000) &
  pid=$!
  wait_until 5 catches "$pid" "$(kill -l "$ender")" || fail "the run does not get going"
  # Ignored still, once the run has set up its own handling: the kernel drops
  # the signal, and the run ends by the other one below.
  ignores "$pid" "$(kill -l "$ignored")" || fail "SIG$ignored, ignored from the start, is handled by the run"
  kill -s "$ignored" "$pid"
  ended && fail "SIG$ignored, ignored from the start, ended the run"
  kill -s "$ender" "$pid"
  wait_until 5 ended || fail "SIG$ender does not end the run"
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

# Ctrl-C in a shell loop, as a person types it in a terminal: the run in hand
# completes its recording and ends by the signal, so the shell stops the loop
# there instead of going on to the next run.
if ! command -v tmux > /dev/null; then
  echo "skipped: Ctrl-C in a shell loop (tmux not installed)"
  exit 0
fi
tm() { tmux -S "$work/tmux" "$@"; }
# The server and its shell may still be going away when the folder is removed: try again.
trap '[ -z "$pid" ] || { kill -KILL "$pid"; wait "$pid"; } 2> /dev/null; end_tmux "$work/tmux"
  rm -rf "$work" 2> /dev/null || wait_until 5 rm -rf "$work"' EXIT
tm -f /dev/null new-session -d -s t -x 120 -y 30 \
  "env -i PATH=/usr/bin:/bin HOME=$work HISTFILE=/dev/null TERM=screen bash --norc --noprofile -i"
tm send-keys -t t "cd '$work' && for i in 1 2 3; do '$bin' --display none --record run\$i.gif; echo \"ran \$i\"; done; echo \"loop\" \"over\"" Enter
recording() { compgen -G '.rotozoom-*' > /dev/null; }
wait_until 5 recording || fail "the first run does not start"
# The run in the pane's session, once it handles Ctrl-C.
handles_ctrl_c() {
  local p
  for p in $(session_pids "$(tm display -p -t t '#{pane_pid}')"); do
    [ "$(readlink "/proc/$p/exe" 2> /dev/null)" = "$(realpath "$bin")" ] && catches "$p" 2 && return 0
  done
  return 1
}
wait_until 5 handles_ctrl_c || fail "the first run does not handle Ctrl-C"
tm send-keys -t t C-c
tm send-keys -t t 'echo "prompt back"' Enter
for _ in $(seq 100); do
  tm capture-pane -p -t t | grep -q '^prompt back' && break
  sleep 0.05
done
pane=$(tm capture-pane -p -t t)
! grep -q '^ran 1' <<< "$pane" || fail "the loop went on after Ctrl-C: $pane"
grep -q '^prompt back' <<< "$pane" || fail "the shell did not come back: $pane"
! grep -q 'loop over' <<< "$pane" || fail "the rest of the line ran after Ctrl-C: $pane"
[ ! -e run2.gif ] || fail "the loop started a second run"
# Complete: the GIF ends with its trailer.
[ "$(tail -c 1 run1.gif | od -An -tx1 | tr -d ' ')" = 3b ] ||
  fail "the interrupted run's recording was not completed"
! recording || fail "the file beside the recording was left: $(ls -A)"
echo "ok: Ctrl-C in a shell loop completes the recording and stops the loop"
