#!/usr/bin/env bash
# The demonstration in a real terminal, as a person runs it there: under tmux,
# in a 160 x 50 pane with 24-bit colour. The picture shows in its own colours
# with the window's geometry, a key starts the animation, a key ends the run
# with status 0, and the terminal is back as it was, also with the picture
# piped in (the keys then come from the terminal, and with none the run says
# so). Quit signals during the animation end the run the same way, and then
# by the signal. Ctrl-Z in a shell with job control gives the terminal back
# until fg; too small a pane says so; a terminal gone while SIGHUP is ignored
# fails the run, saying why; a host that cannot start for want of memory says
# so and leaves the terminal as it was.
#
# usage: e2e_terminal.sh ROTOZOOM_BINARY SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
need_tools tmux
bin=$1 src=$2

work=$(mktemp -d)
runs=0
tm() { tmux -S "$work/tmux-$runs" "$@"; }  # sockets in the temporary folder go with it
pane=  # the pane's shell, once its server is gone
trap 'end_tmux "$work/tmux-$runs"; [ -z "$pane" ] || end_pids $(session_pids "$pane"); rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"

on_fail() {
  echo "--- the pane:"
  tm capture-pane -p -t t 2> /dev/null | sed -e '/^$/d' | head -20 || true
}

# Where the picture lands in 160 x 50 cells, 160 x 100 square output pixels:
# the 4:3 frame is 133 x 100, and the 480-line code of the vga monitor leaves
# the 320 x 200 picture square pixels, 133 x 83, with bands above and below.
readonly left=13 top=8 width=133 height=83

# The picture's palette as the DAC shows it: PCX keeps 8-bit bytes, the DAC
# their upper six bits, shown as (v << 2) | (v >> 4).
tail -c 768 test.pcx | od -An -v -tu1 | tr -s ' ' '\n' | sed '/^$/d' |
  awk '{ v = int($1 / 4); c[n++ % 3] = v * 4 + int(v / 16) }
       n % 3 == 0 { printf "%d;%d;%d\n", c[0], c[1], c[2] }' > palette.txt
[ "$(wc -l < palette.txt)" -eq 256 ] || fail "could not read the palette of test.pcx"

# Reads a capture (capture-pane -e -N) as one stream of cells, carrying the
# colours from cell to cell and line to line, and sorts every output pixel
# into inside or outside the picture. Prints: pixels outside the picture that
# are not black, pixels inside that no mean of palette colours gives (a
# channel beyond the palette's range), edges of the picture whose pixels are
# all black (count), and colours shown inside.
examine() {
  LC_ALL=C awk -v left="$left" -v top="$top" -v width="$width" -v height="$height" '
    FILENAME == "palette.txt" {
      split($0, entry, ";")
      for (k = 1; k <= 3; k++) {
        if (FNR == 1 || entry[k] < low[k]) low[k] = entry[k]
        if (FNR == 1 || entry[k] > high[k]) high[k] = entry[k]
      }
      next
    }
    function mixable(colour,   v, k) {
      if (split(colour, v, ";") != 3) return 0
      for (k = 1; k <= 3; k++) if (v[k] < low[k] || v[k] > high[k]) return 0
      return 1
    }
    function sgr(params,   p, n, i) {
      n = split(params, p, ";")
      for (i = 1; i <= n; i++) {
        if (p[i] == "" || p[i] == 0) { fg = "default"; bg = "default" }
        else if (p[i] == 39) fg = "default"
        else if (p[i] == 49) bg = "default"
        else if ((p[i] == 38 || p[i] == 48) && p[i + 1] == 2) {
          colour = p[i + 2] ";" p[i + 3] ";" p[i + 4]
          if (p[i] == 38) fg = colour; else bg = colour
          i += 4
        } else if ((p[i] == 38 || p[i] == 48) && p[i + 1] == 5) {
          if (p[i] == 38) fg = "index"; else bg = "index"
          i += 2
        }
      }
    }
    function pixel(x, y, colour,   inside) {
      inside = x >= left && x < left + width && y >= top && y < top + height
      if (!inside) { if (colour != "0;0;0") outsideWrong++; return }
      if (!mixable(colour)) insideWrong++
      if (colour != "0;0;0") {
        shown[colour] = 1
        if (x == left) edge["left"] = 1
        if (x == left + width - 1) edge["right"] = 1
        if (y == top) edge["top"] = 1
        if (y == top + height - 1) edge["bottom"] = 1
      }
    }
    {
      row = FNR - 1; col = 0; s = $0
      while (s != "") {
        if (substr(s, 1, 2) == "\033[") {
          end = index(s, "m"); sgr(substr(s, 3, end - 3)); s = substr(s, end + 1)
        } else if (substr(s, 1, 3) == "\342\226\200") {  # upper half block
          pixel(col, 2 * row, fg); pixel(col, 2 * row + 1, bg); col++; s = substr(s, 4)
        } else {
          if (substr(s, 1, 1) == " ") { pixel(col, 2 * row, bg); pixel(col, 2 * row + 1, bg) }
          else { outsideWrong++ }  # no other character belongs in the picture
          col++; s = substr(s, 2)
        }
      }
      if (col != 160) outsideWrong++
    }
    END {
      n = 0; for (c in shown) n++
      blackEdges = 4; for (e in edge) blackEdges--
      printf "%d %d %d %d\n", outsideWrong, insideWrong, blackEdges, n
    }' palette.txt "$1"
}

capture() { tm capture-pane -e -N -p -t t -S 0 -E 49 > "$1"; }

# Waits until the pane shows the picture: until then the terminal is not in
# raw mode, and keys sent would be cooked.
waitForPicture() {
  for _ in $(seq 100); do
    capture shot.txt
    if read -r outside inside edges colours < <(examine shot.txt) &&
      [ "$outside" -eq 0 ] && [ "$inside" -eq 0 ] && [ "$edges" -eq 0 ] && [ "$colours" -ge 20 ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "the picture did not show in its colours and geometry: $(examine shot.txt)" \
    "(outside not black, inside not the palette, black edges, colours)"
}

waitForExit() {
  for _ in $(seq 100); do
    [ -s status ] && return 0
    sleep 0.1
  done
  fail "the program did not end"
}

# The pane's shell records the terminal settings, runs the program (whose pid
# it writes first), and records the status and the settings afterwards.
# usage: [LIMITS=ulimit-commands] [FEED="command |"] launch COLUMNS ROWS OPTIONS...
launch() {
  local cols=$1 rows=$2
  shift 2
  end_tmux "$work/tmux-$runs"  # first: its shell would write the files of its run
  rm -f status pid before after
  runs=$((runs + 1))  # a server of its own: one that is shutting down refuses new sessions
  tm -f /dev/null new-session -d -s t -x "$cols" -y "$rows" -e COLORTERM=truecolor \
    "ulimit -c 0; stty -g > before; ${LIMITS:-:}; ${FEED:-} sh -c 'echo \$\$ > pid; exec \"$bin\" $*'; echo \$? > status; stty -g > after; sleep 60"
}
start() {
  launch 160 50 "$@"
  waitForPicture
}

# The status expected (0 unless given) and the terminal as it was: main
# screen, cursor shown, the same settings (cooked mode) as before the run.
checkRestored() {
  waitForExit
  [ "$(cat status)" = "${2:-0}" ] || fail "$1: status $(cat status)"
  for _ in $(seq 20); do [ -s after ] && break; sleep 0.1; done
  [ "$(tm display -p -t t '#{alternate_on} #{cursor_flag}')" = "0 1" ] ||
    fail "$1: the alternate screen is still on or the cursor hidden"
  cmp -s before after || fail "$1: terminal settings differ: $(cat before) / $(cat after)"
  echo "ok: $1"
}

waitForAnimation() {
  capture first.txt
  for _ in $(seq 50); do
    sleep 0.1
    capture next.txt
    cmp -s first.txt next.txt && continue
    read -r outside inside _ _ < <(examine next.txt)
    [ "$outside" -eq 0 ] && [ "$inside" -eq 0 ] ||
      fail "an animation frame shows foreign colours or leaves the picture's place"
    return 0
  done
  fail "the animation does not run"
}

# A key, the animation, a bare Escape (the key that ends it).
start --display terminal
tm send-keys -t t x
waitForAnimation
tm send-keys -t t Escape
checkRestored "a key, the animation, Escape"

# A picture piped in (--picture -): standard input is the picture's, and the
# keys come from the terminal all the same.
FEED="cat test.pcx |" start --display terminal --picture -
tm send-keys -t t x
waitForAnimation
tm send-keys -t t Escape
checkRestored "a picture piped in, a key, the animation, Escape"
# ... and in a session without a terminal of its own there are no keys to
# take: the run says so and fails.
if command -v setsid > /dev/null; then
  FEED="cat test.pcx | setsid" launch 160 50 --display terminal --picture -
  checkRestored "a picture piped in, no terminal for the keys" 1
  tm capture-pane -p -t t | tr -d '\n' |
    grep -qF 'cannot use the terminal: standard input is not a terminal, and there is no terminal to take keys from' ||
    fail "a picture piped in, no terminal for the keys: the reason is not on the screen"
else
  echo "skipped: a picture piped in, no terminal for the keys (no setsid)"
fi

# An arrow key gives two codes: the second ends the run before any frame.
start --display terminal
tm send-keys -t t Up
checkRestored "an arrow key while the picture shows"

# Quit requests during the animation: the ordinary way out, and then the
# signal's own end, so that the shell sees it. Ctrl-C in the terminal is read
# as a key and ends the run as SIGINT does.
for way in TERM INT HUP; do
  start --display terminal
  tm send-keys -t t x
  waitForAnimation
  kill -s "$way" "$(cat pid)"
  checkRestored "SIG$way during the animation" $((128 + $(kill -l "$way")))
done
start --display terminal
tm send-keys -t t x
waitForAnimation
tm send-keys -t t C-c
checkRestored "Ctrl-C during the animation" 130

# Ctrl-C stops a loop over runs in an interactive bash, as it does for any
# program: the second run never starts.
if command -v bash > /dev/null; then
  rm -f pids over
  tm kill-server 2> /dev/null || true
  runs=$((runs + 1))
  tm -f /dev/null new-session -d -s t -x 160 -y 50 -e COLORTERM=truecolor "env -u ENV bash --norc --noprofile -i"
  printf 'echo $$ >> pids\nexec %q "$@"\n' "$bin" > loop.sh
  tm send-keys -t t "for run in 1 2; do sh loop.sh --display terminal; done" Enter
  waitForPicture
  tm send-keys -t t C-c
  wait_until 10 test -s pids
  wait_until 10 sh -c '! kill -0 "$(head -n 1 pids)" 2> /dev/null' || fail "Ctrl-C in a loop: the run did not end"
  tm send-keys -t t "echo over > over" Enter
  wait_until 10 sh -c 'test -e over || [ "$(wc -l < pids)" -gt 1 ]'
  [ "$(wc -l < pids)" -eq 1 ] && [ -e over ] || fail "Ctrl-C in a bash loop: the loop went on"
  echo "ok: Ctrl-C in a bash loop ends the loop"
fi

# Signals that are no quit request still leave the terminal as it was, and
# then end the process as they would have.
for way in QUIT ABRT; do
  start --display terminal
  tm send-keys -t t x
  waitForAnimation
  kill -s "$way" "$(cat pid)"
  checkRestored "SIG$way during the animation" $((128 + $(kill -l "$way")))
done

# Too small a terminal gets one line instead of the picture, saying what it
# has and what the picture needs in as many words as the width takes; the 30 x
# 10 one, grown to 160 x 50, gets the whole picture.
while IFS='|' read -r cols rows note; do
  launch "$cols" "$rows" --display terminal
  for _ in $(seq 100); do
    [ -n "$(tm capture-pane -p -t t | sed -e '/^$/d')" ] && break
    sleep 0.1
  done
  shown=$(tm capture-pane -p -t t | sed -e '/^$/d')
  [ "$shown" = "$note" ] || fail "a $cols x $rows terminal shows '$shown', not '$note'"
done << 'EOF'
100|11|terminal 100 x 11: the picture needs 40 x 12
39|30|39 x 30: the picture needs 40 x 12
20|5|20x5, needs 40x12
15|4|needs 40 x 12
12|3|needs 40x12
6|2|40x12
30|10|30 x 10, needs 40 x 12
EOF
echo "ok: too small a terminal says what it has and what is needed"
tm resize-window -t t -x 160 -y 50
waitForPicture
tm send-keys -t t x
waitForAnimation
tm send-keys -t t x
checkRestored "a terminal too small, then large enough"

# No picture to show: the text console comes back with the reason on it, and
# the run fails.
# (A copy of the program outside the build tree: there the shipped picture
# would be shown.)
mv test.pcx away.pcx
mkdir -p loose && cp "$bin" loose/rotozoom
built=$bin bin=$work/loose/rotozoom
launch 160 50 --display terminal
bin=$built
checkRestored "no test.pcx" 1
tm capture-pane -p -t t | grep -qF 'rotozoom: cannot load "test.pcx": No such file or directory' ||
  fail "no test.pcx: the reason is not on the screen"
mv away.pcx test.pcx

# The terminal goes away while SIGHUP is ignored: the run cannot go on, says
# so and fails, instead of running on with a terminal that is gone.
LIMITS="trap '' HUP" launch 160 50 --display terminal 2\> err.txt
waitForPicture
pane=$(tm display -p -t t '#{pane_pid}')
tm kill-server
wait_until 10 test -s status || fail "SIGHUP ignored, the terminal gone: the run goes on"
[ "$(cat status)" = 1 ] || fail "SIGHUP ignored, the terminal gone: status $(cat status)"
grep -qF 'rotozoom: the terminal cannot go on: it hung up' err.txt ||
  fail "SIGHUP ignored, the terminal gone: '$(cat err.txt)'"
mapfile -t shell_pids < <(session_pids "$pane")
end_pids "${shell_pids[@]}"  # the pane's shell, which ignores SIGHUP too
pane=
echo "ok: SIGHUP ignored, the terminal gone: status 1 and why"

# Out of memory before the first picture: the writer thread's stack (as big as
# the stack limit) or the cells of a huge pane do not fit under the limit. The
# host says so, the run fails, and the terminal is as it was. Skipped where the
# binary cannot start under such a limit at all (a sanitizer build).
if { (ulimit -v 150000 && ulimit -S -s 2000000 && "$bin" --version) > /dev/null; } 2> /dev/null; then
  while IFS='|' read -r cols rows limits message; do
    LIMITS=$limits launch "$cols" "$rows" --display terminal
    checkRestored "$cols x $rows under '$limits'" 1
    tm capture-pane -p -t t | grep -qF "rotozoom: $message" ||
      fail "$cols x $rows under '$limits': '$message' is not on the screen"
  done << 'EOF'
160|50|ulimit -v 150000; ulimit -S -s 2000000|cannot use the terminal: cannot start its writer thread
4000|2000|ulimit -v 150000|the terminal cannot go on: out of memory
EOF
else
  echo "skipped: out of memory (this build cannot start under ulimit -v)"
fi

# In a shell with job control, as a person has it. Ctrl-Z (or SIGTSTP) gives
# the terminal back before the run stops: main screen, cursor, the settings
# from before the run. fg takes it again (the same raw settings) and draws
# every cell. Where SIGTSTP was ignored from the start, Ctrl-Z is a key.
printf 'echo $$ > pid\nexec %q "$@"\n' "$bin" > run.sh
tty=
launchShell() {
  end_tmux "$work/tmux-$runs"
  rm -f status pid
  runs=$((runs + 1))
  tm -f /dev/null new-session -d -s t -x 160 -y 50 -e COLORTERM=truecolor "env -u ENV sh -i"
  for _ in $(seq 50); do
    [ -n "$(tm capture-pane -p -t t | tr -d ' \n')" ] && break  # the prompt
    sleep 0.1
  done
  tty=$(tm display -p -t t '#{pane_tty}')
  stty -g -F "$tty" > before
  tm send-keys -t t "$1" Enter
  waitForPicture
  stty -g -F "$tty" > raw
}
state() { echo "$(tm display -p -t t '#{alternate_on} #{cursor_flag}') $(stty -g -F "$tty")"; }
stopped() {
  local state
  read -r _ _ state _ < "/proc/$(cat pid)/stat" && [ "$state" = T ]
}
running() { ! stopped; }
ended() { ! kill -0 "$(cat pid)" 2> /dev/null; }
screenIs() { [ "$(state)" = "$1 $(cat "$2")" ]; }
stopAndResume() {
  local what=$1 way=$2
  if [ "$way" = C-z ]; then tm send-keys -t t C-z; else kill -s TSTP "$(cat pid)"; fi
  wait_until 5 stopped || fail "$what: $way does not stop the run"
  wait_until 5 screenIs "0 1" before || fail "$what: stopped, but the terminal is not given back: $(state)"
  tm send-keys -t t fg Enter
  wait_until 5 running || fail "$what: fg does not continue the run"
  wait_until 5 screenIs "1 0" raw || fail "$what: continued, but the terminal is not taken again: $(state)"
}
endInShell() {
  tm send-keys -t t Escape
  wait_until 5 ended || fail "$1: the program did not end"
  tm send-keys -t t 'echo $? > status' Enter
  wait_until 5 test -s status || fail "$1: the shell did not come back"
  [ "$(cat status)" = 0 ] || fail "$1: status $(cat status)"
  wait_until 5 screenIs "0 1" before || fail "$1: the terminal is not as it was: $(state)"
  echo "ok: $1"
}

launchShell "sh run.sh --display terminal"
stopAndResume "the picture, Ctrl-Z, fg" C-z
waitForPicture  # every cell drawn again
tm send-keys -t t x
waitForAnimation
stopAndResume "the animation, SIGTSTP, fg" TSTP
waitForAnimation  # its checks see any cell not drawn again
endInShell "Ctrl-Z and SIGTSTP, each followed by fg"

launchShell "sh -c \"trap '' TSTP; exec sh run.sh --display terminal\""
tm send-keys -t t C-z
waitForAnimation
stopped && fail "SIGTSTP ignored: Ctrl-Z stops the run"
endInShell "SIGTSTP ignored from the start: Ctrl-Z is a key"
