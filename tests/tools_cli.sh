#!/usr/bin/env bash
# The tools' command lines as a person types them: each writes only a name
# of the kind it makes (.pcx, .png), takes a file name after --, says what is
# wrong in one line and where to read more (status 2), tells its version, and
# takes - for standard input and output; pcxview names a file that is not a
# PCX at all as such, and what it looks like.
# Usage: tools_cli.sh SOURCE_DIR PCXCONVERT|- PCXVIEW|- MAKE_TEST_PCX VERSION
# (- where the build lacks the tool)
set -euo pipefail
source=$(realpath "$1") pcxconvert=$2 pcxview=$3 make_test_pcx=$(realpath "$4") version=$5
[ "$pcxconvert" = - ] || pcxconvert=$(realpath "$pcxconvert")
[ "$pcxview" = - ] || pcxview=$(realpath "$pcxview")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
fail() { echo "FAIL: $*"; failed=1; }

if [ "$pcxconvert" != - ]; then
  cp "$source/tests/fixtures/source.png" photo.png
  cp photo.png ./-leading.png
  try="Try 'pcxconvert --help' for more information."
  # arguments | status | the file it must write, or - for none | first line of standard error
  while IFS='|' read -r args want made says; do
    rm -f out.* ./*.pcx ./*.PCX
    status=0
    # shellcheck disable=SC2086 # the arguments are split on purpose
    timeout -k 5 60 "$pcxconvert" $args > out.txt 2> err.txt || status=$?
    [ "$status" -eq "$want" ] || fail "pcxconvert $args: status $status, not $want: $(cat err.txt)"
    if [ "$made" = - ]; then
      [ -z "$(ls ./*.pcx ./*.PCX out.png 2> /dev/null)" ] || fail "pcxconvert $args wrote $(ls ./*.pcx ./*.PCX out.png 2> /dev/null)"
    else
      [ "$(head -c1 "$made" 2> /dev/null | od -An -tx1 | tr -d ' ')" = 0a ] || fail "pcxconvert $args: no PCX in $made"
    fi
    if [ "$want" -eq 2 ]; then
      [ "$(sed -n 1p err.txt)" = "pcxconvert: $says" ] && [ "$(sed -n 2p err.txt)" = "$try" ] &&
        [ "$(wc -l < err.txt)" -eq 2 ] || fail "pcxconvert $args said: $(cat err.txt)"
    else
      [ -z "$says" ] || [ "$(cat out.txt)" = "$says" ] || fail "pcxconvert $args printed: $(cat out.txt)"
    fi
  done <<ROWS
photo.png out.png|2|-|the output's name must end in .pcx, not "out.png"
photo.png out|2|-|the output's name must end in .pcx, not "out"
photo.png .pcx.png|2|-|the output's name must end in .pcx, not ".pcx.png"
photo.png out.PCX|0|out.PCX|
photo.png out.pcx --fit=contain --monitor 4:3|0|out.pcx|
-- -leading.png out.pcx|0|out.pcx|
-leading.png out.pcx|2|-|unknown option '-leading.png' (for the file of that name, put -- before it)
photo.png out.pcx --fti cover|2|-|unknown option '--fti'; did you mean '--fit'?
photo.png out.pcx --fit stretch|2|-|--fit takes cover or contain, not 'stretch'
photo.png out.pcx --monitor|2|-|--monitor needs a value
photo.png|2|-|one input and one output
photo.png a.pcx b.pcx|2|-|one input and one output, not "b.pcx" too
--version=2|2|-|--version takes no value
--version|0|-|pcxconvert $version
ROWS

  # A conversion that cannot be written whole (here a limit on the size of a
  # file) leaves the old file as it was; through a link, the file it names is
  # replaced and the link kept.
  cp "$source/test.pcx" keep.pcx
  status=0
  (trap '' XFSZ && ulimit -f 20 && exec "$pcxconvert" photo.png keep.pcx) 2> err.txt || status=$?
  [ "$status" -eq 1 ] && cmp -s keep.pcx "$source/test.pcx" ||
    fail "a conversion cut short: status $status, the old file changed: $(cat err.txt)"
  ln -s keep.pcx link.pcx
  "$pcxconvert" photo.png link.pcx || fail "pcxconvert through a link failed"
  [ -L link.pcx ] && ! cmp -s keep.pcx "$source/test.pcx" || fail "the link was not written through"
  leftover=$(find . -name '.pcx-*')
  [ -z "$leftover" ] || fail "pcxconvert left $leftover"
fi

# The other tools' usage errors, as pcxconvert's above: the line naming what
# was wrong, then where to read more; and their texts.
cp "$source/test.pcx" test.pcx
touch ./-leading.png
# program | arguments | status | first line (of standard error for status 2, else standard output)
while IFS='|' read -r program args want says; do
  [ "$program" = make_test_pcx ] || [ "$pcxview" != - ] || continue
  tool=$make_test_pcx
  [ "$program" = make_test_pcx ] || tool=$pcxview
  rm -f out.* o.jpg a.pcx b.pcx
  status=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout -k 5 60 "$tool" $args > out.txt 2> err.txt || status=$?
  [ "$status" -eq "$want" ] || fail "$program $args: status $status, not $want: $(cat err.txt)"
  if [ "$want" -eq 2 ]; then
    [ "$(sed -n 1p err.txt)" = "$program: $says" ] &&
      [ "$(sed -n 2p err.txt)" = "Try '$program --help' for more information." ] &&
      [ "$(wc -l < err.txt)" -eq 2 ] || fail "$program $args said: $(cat err.txt)"
    made=$(ls out.png out.pcx out o.jpg a.pcx b.pcx 2> /dev/null || true)
    [ -z "$made" ] || fail "$program $args wrote $made"
  else
    [ "$(sed -n 1p out.txt)" = "$says" ] || fail "$program $args printed: $(cat out.txt)"
  fi
done <<ROWS
make_test_pcx|--version|0|make_test_pcx $version
make_test_pcx|--help|0|usage: make_test_pcx [--] OUTPUT.pcx
make_test_pcx|out.png|2|the output's name must end in .pcx, not "out.png"
make_test_pcx||2|an output is needed
make_test_pcx|a.pcx b.pcx|2|too many arguments: 'b.pcx'
make_test_pcx|--frobnicate|2|unknown option '--frobnicate'
pcxview|--version|0|pcxview $version
pcxview|--help|0|usage: pcxview [--] INPUT.pcx OUTPUT.png [ANGLE SCALE [ZOOM]]
pcxview|test.pcx o.jpg|2|the output's name must end in .png, not "o.jpg"
pcxview|test.pcx out|2|the output's name must end in .png, not "out"
pcxview|test.pcx|2|one input and one output
pcxview|test.pcx out.png 256 0|2|ANGLE takes 0..255, not '256'
pcxview|test.pcx out.png 0 x|2|SCALE takes 0..127, not 'x'
pcxview|test.pcx out.png 0 0 9|2|ZOOM takes 1..8, not '9'
pcxview|test.pcx out.png -5 0|2|ANGLE takes 0..255, not '-5'
pcxview|test.pcx out.png 10|2|ANGLE needs SCALE after it
pcxview|test.pcx out.png 1 2 3 4|2|too many arguments: '4'
pcxview|--fast test.pcx out.png|2|unknown option '--fast'
pcxview|-leading.png out.png|2|unknown option '-leading.png' (for the file of that name, put -- before it)
ROWS

# Standard input and output: - in place of a file gives the same bytes.
"$make_test_pcx" made.pcx
if [ "$pcxconvert" != - ]; then "$pcxconvert" photo.png converted.pcx; fi
if [ "$pcxview" != - ]; then "$pcxview" test.pcx viewed.png; fi
# program | arguments | standard input | the file written (stdout: standard output) | its bytes
while IFS='|' read -r program args input written expected; do
  case $program in
    pcxconvert) tool=$pcxconvert ;;
    pcxview) tool=$pcxview ;;
    *) tool=$make_test_pcx ;;
  esac
  [ "$tool" != - ] || continue
  rm -f out.*
  status=0
  # shellcheck disable=SC2086 # the arguments are split on purpose
  timeout -k 5 60 "$tool" $args < "$input" > out.stdout 2> err.txt || status=$?
  [ "$status" -eq 0 ] && cmp -s "out.$written" "$expected" ||
    fail "$program $args < $input: status $status, out.$written is not $expected: $(cat err.txt)"
done <<ROWS
pcxconvert|- out.pcx|photo.png|pcx|converted.pcx
pcxconvert|photo.png -|/dev/null|stdout|converted.pcx
pcxconvert|- -|photo.png|stdout|converted.pcx
pcxconvert|-- - out.pcx|photo.png|pcx|converted.pcx
pcxview|- out.png|test.pcx|png|viewed.png
pcxview|test.pcx -|/dev/null|stdout|viewed.png
make_test_pcx|-|/dev/null|stdout|made.pcx
ROWS
# What standard input holds is named as standard input's; a full standard output is a failed run.
if [ "$pcxconvert" != - ]; then
  status=0
  "$pcxconvert" - out.pcx < /dev/null 2> err.txt || status=$?
  [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "pcxconvert: standard input: an empty file" ] ||
    fail "pcxconvert - < /dev/null: status $status, said: $(cat err.txt)"
fi
# Standard output full, closed (refused before any work, as a terminal is),
# or a pipe whose reader has gone (| head that has had enough): one line
# naming standard output, never a silent death by SIGPIPE.
mkfifo gone.fifo
# shellcheck disable=SC2094 # the FIFO opened at both ends on purpose
exec 4<> gone.fifo 5> gone.fifo 4<&-  # 5: a pipe with no reader left
for tool in "$pcxconvert photo.png -" "$pcxview test.pcx -" "$make_test_pcx -"; do
  [ "${tool%% *}" != - ] || continue
  name=$(basename "${tool%% *}")
  # standard output | status | what it says
  while IFS='|' read -r out want says; do
    status=0
    # shellcheck disable=SC2086 # the arguments are split on purpose
    case $out in
      full) $tool > /dev/full 2> err.txt || status=$? ;;
      closed) $tool >&- 2> err.txt || status=$? ;;
      gone) $tool >&5 2> err.txt || status=$? ;;
    esac
    try="Try '$name --help' for more information."
    [ "$status" -eq "$want" ] && [ "$(sed -n 1p err.txt)" = "$name: $says" ] &&
      { [ "$want" -eq 1 ] && [ "$(wc -l < err.txt)" -eq 1 ] || [ "$(sed -n 2p err.txt)" = "$try" ]; } ||
      fail "$tool, standard output $out: status $status, said: $(cat err.txt)"
  done <<ROWS
full|1|cannot write to standard output: No space left on device
closed|2|standard output is closed
gone|1|cannot write to standard output: Broken pipe
ROWS
done
exec 5>&-

if [ "$pcxview" != - ]; then
  printf '\377\330\377\340\000\020JFIF' > photo.jpg
  printf '\211PNG\r\n\032\n\000\000' > photo.png
  printf 'GIF89a\001\000\001\000' > photo.gif
  printf 'hello, world\n' > notes.txt
  { printf '\012\005\001\004'; head -c 2000 /dev/zero; } > four-bits.pcx  # a PCX, of another depth
  # input | the reason after the name
  while IFS='|' read -r input reason; do
    status=0
    timeout -k 5 20 "$pcxview" "$input" out.png 2> err.txt || status=$?
    [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "pcxview: cannot load \"$input\": $reason" ] ||
      fail "pcxview $input: status $status, said: $(cat err.txt)"
    status=0
    timeout -k 5 20 "$pcxview" - out.png < "$input" 2> err.txt || status=$?
    [ "$status" -eq 1 ] && [ "$(cat err.txt)" = "pcxview: cannot load standard input: $reason" ] ||
      fail "pcxview - < $input: status $status, said: $(cat err.txt)"
  done <<ROWS
photo.jpg|not a PCX file (it looks like a JPEG picture)
photo.png|not a PCX file (it looks like a PNG picture)
photo.gif|not a PCX file (it looks like a GIF picture)
notes.txt|not a PCX file (a PCX starts with the byte 0x0A)
four-bits.pcx|not 8 bits per pixel
ROWS
fi
[ "$failed" -eq 0 ] && echo "the tools' command lines: passed"
exit "$failed"
