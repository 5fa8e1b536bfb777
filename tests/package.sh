#!/usr/bin/env bash
# Installs the project into a temporary prefix (not the one it was configured
# for, as a package is often moved) and uses it as a person would: the
# programs, their manual pages, the shipped picture and the README's pictures
# are there; the installed programs run in an empty folder show the shipped picture, and a
# copy outside the prefix says how to give it one; a program of one's own builds against the
# package, runs headless and calls itself by its own name; the palette show,
# copied out with its headers, builds too and finds the package's picture.
# Usage: package.sh BUILD_DIR SOURCE_DIR RECORDS PROGRAMS PICTURES
#   RECORDS png|none: whether the build records PNG frames; PROGRAMS: the
#   programs it installs, comma-separated; PICTURES yes|no: whether it converts pictures
set -euo pipefail
build=$1 src=$2 records=$3 programs=$4 pictures=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
expected=(include/rotozoom/gfx/gfx.h include/rotozoom/platform/pc.h lib/cmake/Rotozoom/RotozoomConfig.cmake
  share/doc/rotozoom/LICENSE share/rotozoom/test.pcx share/man/man1/rotozoom.1)
IFS=, read -r -a installed <<< "$programs"
for program in "${installed[@]}"; do expected+=("bin/$program"); done
# Each installed program but the demonstration has its manual page beside it.
for program in "${installed[@]}"; do
  [ "$program" = rotozoom ] || expected+=("share/man/man1/$program.1")
done
for f in "${expected[@]}"; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# bin/ holds those programs and nothing else: no effect's plain word (fire,
# stars) that would shadow another package's command of that name.
for f in "$prefix"/bin/*; do
  [[ ,$programs, == *,"${f##*/}",* ]] || fail "installed but not one of the programs: bin/${f##*/}"
done
cmp -s "$src/test.pcx" "$prefix/share/rotozoom/test.pcx" || fail "the installed picture is not the shipped one"
# The README beside the package shows its pictures: each one it links to is
# there, relative to it, as in the tree.
doc=$prefix/share/doc/rotozoom
shown=$(grep -oE '(src|srcset)="[^"]+"|!\[[^]]*\]\([^)]+\)' "$doc/README.md" |
  sed -E 's/^(src|srcset)="([^"]+)"$/\2/; s/^!\[[^]]*\]\(([^)]+)\)$/\1/' | sort -u)
[ -n "$shown" ] || fail "the installed README links to no picture"
for link in $shown; do
  [[ $link != *://* ]] || continue  # another site's, as in the page's example
  cmp -s "$src/$link" "$doc/$link" || fail "the installed README links to $link, which is not beside it"
done
if command -v man > /dev/null; then
  for page in "${installed[@]}"; do
    [ -e "$prefix/share/man/man1/$page.1" ] || continue
    man -M "$prefix/share/man" -w "$page" > /dev/null 2>&1 || fail "man does not find $page in the prefix"
  done
fi

# The installed programs, run where there is no test.pcx: the shipped picture,
# found from the prefix, shown as it is and without a word.
mkdir "$work/empty" && cd "$work/empty"
picture=$prefix/share/rotozoom/test.pcx
for program in rotozoom palette_show; do
  [[ ,$programs, == *,$program,* ]] || continue
  status=0
  timeout -k 5 60 "$prefix/bin/$program" --display none --frames 2 > out.txt 2> err.txt || status=$?
  [ "$status" -eq 0 ] && [ ! -s err.txt ] ||
    fail "the installed $program in an empty folder: status $status, and it said: $(cat err.txt)"
done
# A copy of the program outside any prefix finds no picture: its own line,
# then the machine's (unless a picture is installed where this build installs).
mkdir "$work/loose" && cp "$prefix/bin/rotozoom" "$work/loose/rotozoom"
status=0
timeout -k 5 60 "$work/loose/rotozoom" --display none --frames 2 > out.txt 2> err.txt || status=$?
if [ "$pictures" = yes ]; then
  hint="rotozoom: show a picture with --picture FILE"
else
  hint="rotozoom: run it in a folder that holds a test.pcx"
fi
if [ "$status" -ne 0 ] || [ -s err.txt ]; then
  [ "$status" -eq 1 ] || fail "a program without a picture: status $status, not 1"
  [ "$(cat err.txt)" = "rotozoom: cannot load \"test.pcx\": No such file or directory"$'\n'"$hint" ] ||
    fail "a program without a picture said: $(cat err.txt)"
fi
if [ "$pictures" = yes ]; then
  timeout -k 5 60 "$prefix/bin/rotozoom" --picture "$picture" --display none --frames 2 ||
    fail "--picture with the installed picture failed"
fi
left=$(find . -mindepth 1 ! -name out.txt ! -name err.txt)
[ -z "$left" ] || fail "the run left files behind: $left"
[[ ,$programs, != *,pcxconvert,* ]] || [ "$("$prefix/bin/pcxconvert" --version)" = "pcxconvert $(
  sed -n 's/^rotozoom //p' <<< "$("$prefix/bin/rotozoom" --version)")" ] ||
  fail "the installed pcxconvert and rotozoom differ in version"

cmake -S "$src/tests/package" -B "$work/build" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" > "$work/build.log" || { cat "$work/build.log"; exit 1; }

mkdir "$work/run" && cd "$work/run"
own=$work/build/outside_program
if [ "$records" = png ]; then
  timeout -k 5 60 "$own" --display none --frames 5 --record 'f%02d.png'
  ls f*.png > /dev/null || fail "no frames recorded"
  frames=(f*.png)
  ran="ran, recorded ${#frames[@]} frames"
else
  timeout -k 5 60 "$own" --display none --frames 5
  ran="ran (this build records no PNG)"
fi
# Its own name, the machine's version beside it, and none of the demonstration's wording.
version=$(timeout -k 5 10 "$own" --version)
[[ $version =~ ^outside_program\ \(on\ rotozoom\ [0-9]+\.[0-9]+\.[0-9]+\)$ ]] ||
  fail "outside_program --version says: $version"
help=$(timeout -k 5 10 "$own" --help)
[[ $help == "usage: outside_program "* && $help == *outside_program-NNNN.png* ]] ||
  fail "outside_program --help does not speak of it by its name: $help"
for words in rotozoom-NNNN "the picture 2 s" "Shows test.pcx"; do
  [[ $help != *"$words"* ]] || fail "outside_program --help speaks of the demonstration: $words"
done

# The palette show, copied out of the tree with the headers beside it, as a
# program of one's own starts, and built with the README's two lines: run
# where there is no test.pcx, it shows the package's picture, which is not
# where this build was configured to install.
own_show=no
if [[ ,$programs, == *,palette_show,* ]]; then
  mkdir "$work/mine" && cp "$src/examples/palette_show.cpp" "$src"/examples/*.h "$work/mine/"
  printf '%s\n' 'cmake_minimum_required(VERSION 3.20)' 'project(mine LANGUAGES CXX)' \
    'set(CMAKE_CXX_STANDARD 20)' 'find_package(Rotozoom CONFIG REQUIRED)' \
    'add_executable(mine palette_show.cpp)' \
    'target_link_libraries(mine PRIVATE Rotozoom::rotozoom)' > "$work/mine/CMakeLists.txt"
  cmake -S "$work/mine" -B "$work/mine/build" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_BUILD_TYPE=Release > "$work/mine.log" 2>&1 &&
    cmake --build "$work/mine/build" >> "$work/mine.log" 2>&1 ||
    { cat "$work/mine.log"; fail "the palette show does not build outside the tree"; }
  mkdir "$work/run-mine" && cd "$work/run-mine"
  status=0
  timeout -k 5 60 "$work/mine/build/mine" --display none --frames 2 > out.txt 2> err.txt || status=$?
  [ "$status" -eq 0 ] && [ ! -s err.txt ] ||
    fail "the palette show built outside, in an empty folder: status $status, and it said: $(cat err.txt)"
  own_show=yes
fi
[ "$failed" -eq 0 ] || exit 1
echo "installed: ${installed[*]}, manual pages and the picture; outside program: built against the package, $ran; the palette show copied out and built: $own_show"
