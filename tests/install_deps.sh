#!/usr/bin/env bash
# tools/install-deps.sh on systems made up of stand-in commands: it asks apt for
# only what neither the PATH, pkg-config nor dpkg has; where there is no apt it
# says in one line what to install and succeeds, so that the build goes on; and
# the fuzzer's clang is the newest one present that links libFuzzer.
# Usage: install_deps.sh SOURCE_DIR
set -euo pipefail
source=$(realpath "$1")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# A copy of the scripts, so that the log goes into a build/ of the test's own.
mkdir -p "$tmp/repo/tools"
cp "$source/tools/install-deps.sh" "$source/tools/fuzz-clang.sh" "$tmp/repo/tools/"

# The commands every system has.
mkdir "$tmp/base"
for tool in bash sh dirname grep sed sort cut mktemp rm cat id mkdir tail env tr head; do
  ln -s "$(command -v "$tool")" "$tmp/base/$tool"
done
stub() {  # FOLDER NAME BODY: a command of that name that runs BODY
  printf '#!/bin/sh\n%s\n' "$3" > "$1/$2"
  chmod +x "$1/$2"
}
# system FOLDER MODULES COMMANDS...: a PATH of the base commands, stand-ins for
# COMMANDS (each exits 0) and a pkg-config that finds MODULES (space-separated).
system() {
  local dir=$1 modules=$2
  shift 2
  rm -rf "$dir" && mkdir -p "$dir"
  stub "$dir" pkg-config "[ \"\$1\" = --exists ] && case ' $modules ' in *\" \$2 \"*) exit 0;; esac; exit 1"
  for command in "$@"; do stub "$dir" "$command" "exit 0"; done
  [ -e "$dir/convert" ] && stub "$dir" convert "echo 'Version: ImageMagick 6.9'"
  stub "$dir" sudo '[ "$1" = -v ] && exit 0; exec "$@"'
}
with_apt() {  # FOLDER INSTALLED...: apt-get that logs, dpkg-query that knows INSTALLED
  local dir=$1
  shift
  stub "$dir" apt-get "echo \"\$*\" >> $tmp/apt.txt"
  stub "$dir" dpkg-query "case ' $* ' in *\" \$3 \"*) printf 'install ok installed';; esac"
}
everything_run="cmake c++ make"
modules_run="libpng libgif zlib sdl2 libjpeg libwebp libavformat"

# row: a name | the group | what apt was asked to install ("" none) | what was said
check() {
  local name=$1 group=$2 want_apt=$3 want_said=$4 status=0
  rm -f "$tmp/apt.txt" && touch "$tmp/apt.txt"
  PATH="$tmp/sys:$tmp/base" bash "$tmp/repo/tools/install-deps.sh" "$group" > "$tmp/said.txt" 2>&1 ||
    status=$?
  local asked
  asked=$(sed -n 's/^install -y --no-install-recommends //p' "$tmp/apt.txt")
  [ "$status" -eq 0 ] || fail "$name: status $status: $(cat "$tmp/said.txt")"
  [ "$asked" = "$want_apt" ] || fail "$name: apt asked for '$asked', not '$want_apt'"
  [ "$(cat "$tmp/said.txt")" = "$want_said" ] || fail "$name: said '$(cat "$tmp/said.txt")'"
}
log="(log in $tmp/repo/build/install-deps.log)"

# shellcheck disable=SC2086 # the lists are words
{
  system "$tmp/sys" "$modules_run" $everything_run
  with_apt "$tmp/sys"
  check "all found, none from Debian" run "" ""

  system "$tmp/sys" "libpng libgif zlib sdl2 libjpeg libavformat" $everything_run
  with_apt "$tmp/sys"
  check "one library missing" run libwebp-dev "installing libwebp-dev $log"

  system "$tmp/sys" "libpng libgif zlib sdl2 libjpeg libavformat" $everything_run
  with_apt "$tmp/sys" libwebp-dev
  check "a library pkg-config misses, which Debian has" run "" ""

  system "$tmp/sys" "libpng libgif" cmake c++ make
  check "no apt" run "" \
    "install-deps: no apt here: install zlib, SDL2, libjpeg, libwebp, FFmpeg with this system's packages (going on without them)"
}

# The fuzzer's clang: the newest that links (18 does not here), whatever the names say.
clangs=$tmp/clangs
mkdir -p "$clangs"
for version in 14.0.6:14 16.0.1:16 18.1.3:18 14.0.6:; do
  v=${version%%:*} suffix=${version#*:}
  links="exit 0"
  [ "$v" = 18.1.3 ] && links="exit 1"
  for cc in clang clang++; do
    stub "$clangs" "$cc${suffix:+-$suffix}" "[ \"\$1\" = -dumpversion ] && { echo $v; exit 0; }; $links"
  done
done
chosen=$(PATH="$clangs:$tmp/base" bash "$tmp/repo/tools/fuzz-clang.sh") || true
[ "$chosen" = "clang-16 clang++-16" ] || fail "the fuzzer's clang: '$chosen', not clang-16 clang++-16"
[ -z "$(PATH="$tmp/base" bash "$tmp/repo/tools/fuzz-clang.sh")" ] || fail "a clang where there is none"

# The test group on a system with clang 16 only: no other clang is installed;
# with none, Debian's own is.
# shellcheck disable=SC2086
{
  test_commands="$everything_run tmux Xvfb xauth xdotool convert xwininfo openbox wmctrl twm valgrind clang-format-14 shellcheck xterm kitty sixel2png pngquant ffmpeg butteraugli_main djpeg emcc chromium python3 node npm"
  system "$tmp/sys" "$modules_run gtest benchmark SDL2_image" $test_commands
  with_apt "$tmp/sys"
  cp "$clangs/clang-16" "$clangs/clang++-16" "$tmp/sys/"
  check "the test group, clang 16 there" test "" ""
  rm "$tmp/sys/clang-16" "$tmp/sys/clang++-16"
  check "the test group, no clang" test "clang libclang-rt-dev" "installing clang libclang-rt-dev $log"
  cp "$clangs/clang-16" "$clangs/clang++-16" "$tmp/sys/"
  stub "$tmp/sys" convert "exit 0"
  check "a convert that is not ImageMagick's" test imagemagick "installing imagemagick $log"
}
[ "$failed" -eq 0 ] && echo "install-deps.sh: passed"
exit "$failed"
