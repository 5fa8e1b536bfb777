#!/usr/bin/env bash
# How soon a run is under way, as a person meets it: the whole process,
# started afresh each time, against /bin/true (the time of any start).
#  - headless: `rotozoom --display none --fps 0 --frames 1`, which loads,
#    shows the picture's first frame and ends (hyperfine, medians);
#  - the libraries the headless run initialises (the dynamic loader's count);
#  - the terminal's first picture: the time from starting the program on a
#    pty, whose other side answers the program's questions at once, to the
#    first picture's first bytes (the cells' first row, drawn from the top
#    corner once the answers are in), median of RUNS.
# Not a test: it times things.
#
# usage: bench/start-up.sh BINARY [RUNS]
set -euo pipefail
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
runs=${2:-30}
src=$(cd "$(dirname "$0")/.." && pwd)
source "$src/tests/lib.sh"
need_tools hyperfine python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$src/test.pcx" "$work/"
cd "$work"

hyperfine -N -w 5 -r "$runs" --export-json times.json /bin/true \
  "$bin --display none --fps 0 --frames 1" > /dev/null
python3 - times.json << 'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"]
true, run = (x["median"] * 1000 for x in r)
print(f"headless start: {run:.2f} ms, /bin/true {true:.2f} ms ({run / true:.1f} x)")
PY
LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" "$bin" --display none --fps 0 --frames 1
echo "libraries initialised headless: $(grep -h 'calling init' ld.* | sort -u | wc -l)"
rm -f ld.*

python3 - "$bin" "$runs" << 'PY'
import fcntl, os, pty, select, statistics, struct, sys, termios, time
bin, runs = sys.argv[1], int(sys.argv[2])
def first_picture():
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 160, 0, 0))
        os.environ["TERM"] = "xterm-256color"
        os.execv(bin, [bin, "--display", "terminal", "--frames", "1000000"])
    seen, asked, found = b"", -1, None
    while found is None and time.monotonic() - start < 5:
        if not select.select([fd], [], [], 5)[0]:
            break
        try:
            data = os.read(fd, 65536)
        except OSError:
            break
        seen += data
        # Every question answered at once: the device attributes of a
        # terminal without graphics, the rest left unanswered as such a
        # terminal does; the picture then comes in cells.
        if asked < 0 and b"\x1b[c" in seen:
            os.write(fd, b"\x1b[?62;22c")
            asked = seen.index(b"\x1b[c")
        if asked >= 0 and b"\x1b[1H" in seen[asked:]:
            found = time.monotonic() - start
    os.kill(pid, 9)
    os.waitpid(pid, 0)
    os.close(fd)
    return found
times = [first_picture() for _ in range(runs)]
ok = [t for t in times if t is not None]
if not ok:
    sys.exit("the terminal showed no picture")
print(f"terminal's first picture: {statistics.median(ok) * 1000:.1f} ms (median of {len(ok)})")
PY
