#!/usr/bin/env bash
# What one picture in pixels costs, ours beside timg and chafa, each showing
# the same frame of the animation with the same protocol, each a whole process
# on a pty of its own that answers as a terminal of that protocol does: the
# bytes written, the time the process took (the median of RUNS runs, its
# start and its reading of the PNG file included), the size of the picture it
# sent, and whether it is the frame exactly (at the DAC's six bits) or else
# its PSNR against the frame scaled to that size (nearest neighbour).
# Not a test: it needs the viewers, and times things.
#
# usage: bench/terminal-pictures.sh BUILD_DIR [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-11}
src=$(cd "$(dirname "$0")/.." && pwd)
ours=$build/bench/terminal_picture
decode=$build/tests/terminal_decode
match=$build/tests/screen_match
for tool in python3 convert compare sixel2png timg chafa "$ours" "$decode" "$match" "$build/rotozoom"; do
  command -v "$tool" > /dev/null || { echo "missing: $tool" >&2; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# A terminal on a pty: COLS ROWS CELL_W CELL_H KIND, then the command. It
# answers what viewers ask (device attributes, kitty's query, sizes, the
# background colour, sixel registers) as a KIND terminal would, and prints
# the command's run time in milliseconds on standard error.
cat > fake_terminal.py <<'EOF'
import os, pty, re, select, struct, sys, time, fcntl, termios
cols, rows, cw, ch = map(int, sys.argv[1:5])
kind, cmd = sys.argv[5], sys.argv[6:]
start = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    os.execvp(cmd[0], cmd)
fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack('HHHH', rows, cols, cols * cw, rows * ch))
da = b'\x1b[?62;c' if kind == 'kitty' else b'\x1b[?63;1;2;4;6;9;15;16;22;28c'
answers = [
    (rb'\x1b_G[^\x1b]*a=q[^\x1b]*;[^\x1b]*\x1b\\', lambda m: b'\x1b_Gi=31;OK\x1b\\' if kind == 'kitty' else b''),
    (rb'\x1b\]11;\?(\x07|\x1b\\)', lambda m: b'\x1b]11;rgb:0000/0000/0000\x1b\\'),
    (rb'\x1b\[14t', lambda m: b'\x1b[4;%d;%dt' % (rows * ch, cols * cw)),
    (rb'\x1b\[16t', lambda m: b'\x1b[6;%d;%dt' % (ch, cw)),
    (rb'\x1b\[18t', lambda m: b'\x1b[8;%d;%dt' % (rows, cols)),
    (rb'\x1b\[\?1;1;0S', lambda m: b'\x1b[?1;0;256S'),
    (rb'\x1b\[6n', lambda m: b'\x1b[1;1R'),
    (rb'\x1b\[0?c', lambda m: da),
]
chunks, tail = [], b''
while True:
    try:
        r, _, _ = select.select([fd], [], [], 10)
        if not r:
            break
        data = os.read(fd, 1 << 16)
    except OSError:
        break
    if not data:
        break
    chunks.append(data)
    # Questions are short: the new bytes and a little before them. Pictures
    # are not questions, and are not searched through.
    window = tail + data
    if len(window) < 4096 or b'\x1b_G' not in data[:64]:
        replies = []
        for pattern, answer in answers:
            for m in re.finditer(pattern, window):
                if m.end() > len(tail):
                    replies.append((m.start(), answer(m)))
        if replies:
            os.write(fd, b''.join(a for _, a in sorted(replies)))
    tail = window[-256:]
out = b''.join(chunks)
os.waitpid(pid, 0)
sys.stderr.write('%.1f\n' % ((time.monotonic() - start) * 1000))
sys.stdout.buffer.write(out)
EOF

# The frame: the animation's 100th, as the program records it.
mkdir frames
cp "$src/test.pcx" .
"$build/rotozoom" --display none --frames 100 --record frames/%04d.png > /dev/null
frame=frames/0101.png

# Runs a viewer RUNS times: KIND SCALE NAME COMMAND...; prints its row.
measure() {
  local kind=$1 scale=$2 name=$3
  shift 3
  local cols=$((40 * scale)) rows=$((10 * scale + 1))  # cells of 8 x 20, a row to spare
  local times=()
  for _ in $(seq "$runs"); do
    times+=("$(python3 fake_terminal.py $cols $rows 8 20 "$kind" "$@" 2>&1 > out.bin | tail -1)")
  done
  local ms bytes size verdict
  ms=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }')
  bytes=$(wc -c < out.bin)
  case $kind in
    sixel)
      # The picture alone, without what the viewer asked the terminal.
      python3 -c 'import re,sys; d=open("out.bin","rb").read(); m=re.findall(rb"\x1bP[0-9;]*q.*?\x1b\\", d, re.S); open("pic.six","wb").write(m[-1])'
      sixel2png -i pic.six -o shown.png ;;
    iterm)
      # The file as sent, whatever its format (chafa sends TIFF), read by ImageMagick.
      python3 -c 'import base64,re; d=open("out.bin","rb").read(); m=re.findall(rb"\x1b\]1337;File=[^:]*:([^\x07\x1b]*)", d); open("pic.bin","wb").write(base64.b64decode(m[-1]))'
      convert pic.bin png24:shown.png ;;
    *) "$decode" "$kind" out.bin shown.png ;;
  esac
  size=$(convert shown.png -format "%wx%h" info:)
  if "$match" shown.png "$scale" "$frame" > /dev/null 2>&1 &&
    [ "$size" = "$((320 * scale))x$((200 * scale))" ]; then
    verdict="exact"
  else
    convert "$frame" -filter point -resize "$size!" ref.png
    verdict="$(compare -metric PSNR ref.png shown.png null: 2>&1 || true) dB"
  fi
  printf "| %s | x%d | %s | %s | %s | %s |\n" "$kind" "$scale" "$name" "$bytes" "$ms" \
    "$size, $verdict"
}

echo "| protocol | scale | viewer | bytes | ms | picture |"
echo "| --- | --- | --- | --- | --- | --- |"
for scale in 1 2; do
  convert "$frame" -filter point -resize "$((100 * scale))%" png24:rgb.png
  measure kitty "$scale" ours "$ours" kitty "$scale" "$frame"
  measure kitty "$scale" "timg -pk" timg -pk -g$((40 * scale))x$((10 * scale)) rgb.png
  measure kitty "$scale" "timg -pk --compress" timg -pk --compress -g$((40 * scale))x$((10 * scale)) rgb.png
  measure kitty "$scale" "chafa -f kitty" chafa -f kitty rgb.png
  measure iterm "$scale" ours "$ours" iterm "$scale" "$frame"
  measure iterm "$scale" "timg -pi" timg -pi -g$((40 * scale))x$((10 * scale)) rgb.png
  measure iterm "$scale" "chafa -f iterm" chafa -f iterm rgb.png
  measure sixel "$scale" ours "$ours" sixel "$scale" "$frame"
  measure sixel "$scale" "chafa -f sixels" chafa -f sixels rgb.png
done
