#!/usr/bin/env bash
# The tools' command lines as a person types them: pcxconvert writes only a
# name ending in .pcx, takes a file name after --, says what is wrong in one
# line and where to read more (status 2), and tells its version; pcxview names
# a file that is not a PCX at all as such, and what it looks like.
# Usage: tools_cli.sh SOURCE_DIR PCXCONVERT|- PCXVIEW|- VERSION  (- where the build lacks the tool)
set -euo pipefail
source=$(realpath "$1") pcxconvert=$2 pcxview=$3 version=$4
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
