# Sourced by the tests that need a real X server: starts a private Xvfb on a
# free display, exports DISPLAY, and stops it when the calling script exits.
# Exits 77 (the tests' "skipped") when the tools are missing.
need_tools() {
  local t
  for t in "$@"; do
    command -v "$t" > /dev/null || { echo "SKIP: $t is not installed (tools/install-deps.sh)"; exit 77; }
  done
}

start_xvfb() {
  local fd_file=$1/xvfb.display
  # -displayfd: Xvfb picks a free display and says which; -noreset: it would
  # reset whenever its last client leaves, between two runs of the program.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3> "$fd_file" 2> "$1/xvfb.log" &
  xvfb_pid=$!
  local i
  for i in $(seq 200); do
    grep -q '^[0-9]' "$fd_file" 2> /dev/null && break
    kill -0 "$xvfb_pid" 2> /dev/null || { cat "$1/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
    sleep 0.05
  done
  export DISPLAY=":$(head -1 "$fd_file")"
  unset WAYLAND_DISPLAY
  export SDL_VIDEODRIVER=x11  # without a display SDL would quietly fall back to drawing nowhere
}

stop_xvfb() {
  [ -n "${xvfb_pid:-}" ] && kill "$xvfb_pid" 2> /dev/null && wait "$xvfb_pid" 2> /dev/null
  return 0
}
