#!/usr/bin/env bash
# Installs what a group of tasks needs and this system cannot find, with sudo
# when not run as root:
#   run      building and running the demonstration (tools/run-demo.sh)
#   test     that, and the tests, benchmarks and fuzzer (tests/run.sh, .ci/run)
#   measure  that, and the peers the measuring scripts in bench/ compare with
#   web      building and serving the web page (tools/run-web.sh)
# A need is met when its command is on the PATH or pkg-config finds its
# library, wherever either came from, or when Debian's package for it is
# installed. What is missing is installed with apt where there is apt (Debian
# 12 is the system built and tested); elsewhere one line says what to install,
# and the build goes on without it (CMake leaves out what it cannot find, and
# says so). It prints one line, what it installs; apt's own output goes to the
# repository's build/install-deps.log, and its end is shown only on failure.
# Usage: tools/install-deps.sh [run|test|measure|web]   (test when not given)
set -euo pipefail
cd "$(dirname "$0")/.."

# Each need: how to tell it is here | what to call it elsewhere | its Debian packages.
#   cmd:NAME  a command on the PATH    pc:NAME  a pkg-config module
#   magick:NAME  ImageMagick's command NAME (its -version names ImageMagick)
#   fuzz      a clang that links libFuzzer (tools/fuzz-clang.sh)
run=(
  "cmd:cmake|CMake|cmake"
  "cmd:c++|a C++20 compiler|g++"
  "cmd:make|make|make"
  "cmd:pkg-config|pkg-config|pkg-config"
  "pc:libpng|libpng|libpng-dev"
  "pc:libgif|giflib|libgif-dev"
  # the terminal's compressed pictures (kitty's and iTerm2's PNG)
  "pc:zlib|zlib|zlib1g-dev"
  "pc:sdl2|SDL2|libsdl2-dev"
  # --picture and pcxconvert (libpng and giflib above too; WebP where libwebp is)
  "pc:libjpeg|libjpeg|libjpeg-dev"
  "pc:libwebp|libwebp|libwebp-dev"
  # --record run.webp (libwebp above) and run.mp4: libavformat's module requires
  # the other two (Debian's libavcodec brings libx264)
  "pc:libavformat|FFmpeg|libavcodec-dev libavformat-dev libavutil-dev"
)
test=(
  "pc:gtest|GoogleTest|googletest libgtest-dev"
  "pc:benchmark|Google Benchmark|libbenchmark-dev"
  # the benchmarks' peer decoders
  "pc:SDL2_image|SDL2_image|libsdl2-image-dev"
  "cmd:tmux|tmux|tmux"
  "cmd:Xvfb|Xvfb|xvfb"
  "cmd:xauth|xauth|xauth"
  "cmd:xdotool|xdotool|xdotool"
  # ImageMagick's own convert: another program of that name may stand first on the PATH
  "magick:convert|ImageMagick|imagemagick"
  "cmd:xwininfo|xwininfo|x11-utils"
  # the window under window managers (tests/e2e_window.sh): openbox, driven by
  # wmctrl, and twm, which knows nothing of full screen
  "cmd:openbox|Openbox|openbox"
  "cmd:wmctrl|wmctrl|wmctrl"
  "cmd:twm|twm|twm"
  "cmd:valgrind|valgrind|valgrind"
  # the layout check of the C++ (tests/format.sh)
  "cmd:clang-format-14|clang-format 14|clang-format-14"
  # the shell scripts' check (tests/shellcheck.sh)
  "cmd:shellcheck|ShellCheck|shellcheck"
  # the terminal's pictures: xterm (sixel) and kitty under Xvfb, and libsixel's decoder
  "cmd:xterm|xterm|xterm"
  "cmd:kitty|kitty|kitty"
  "cmd:sixel2png|libsixel's sixel2png|libsixel-bin"
  # the PCX fuzzer: the newest clang present, else Debian's own
  "fuzz|clang with its libFuzzer runtime|clang libclang-rt-dev"
  # the web page (tools/run-web.sh) and its browser tests
  "cmd:emcc|emscripten|emscripten"
  "cmd:chromium|Chromium|chromium"
  "cmd:python3|Python 3|python3"
  "cmd:node|Node.js|nodejs"
  "cmd:npm|npm|npm"
)
# the converter's peers and measures (bench/picture-quality.sh, bench/jpeg-speed.sh,
# bench/png-speed.sh), which the tests do not need
measure=(
  "cmd:pngquant|pngquant|pngquant"
  "cmd:ffmpeg|FFmpeg's ffmpeg|ffmpeg"
  "cmd:butteraugli_main|libjxl's butteraugli_main|libjxl-devtools"
  "cmd:djpeg|libjpeg-turbo's djpeg|libjpeg-turbo-progs"
)
web=(
  "cmd:cmake|CMake|cmake"
  "cmd:make|make|make"
  "cmd:emcc|emscripten|emscripten"
  # the page made as one file, compressed (web/assemble.mjs)
  "cmd:node|Node.js|nodejs"
  "cmd:python3|Python 3|python3"
)
case ${1:-test} in
  run) needs=("${run[@]}") ;;
  web) needs=("${web[@]}") ;;
  test) needs=("${run[@]}" "${test[@]}") ;;
  measure) needs=("${run[@]}" "${test[@]}" "${measure[@]}") ;;
  *)
    echo "usage: tools/install-deps.sh [run|test|measure|web]" >&2
    exit 2
    ;;
esac

have_dpkg=0
command -v dpkg-query > /dev/null && have_dpkg=1
found() {  # CHECK PACKAGES...
  local check=$1
  shift
  case $check in
    cmd:*) command -v "${check#cmd:}" > /dev/null && return 0 ;;
    pc:*) pkg-config --exists "${check#pc:}" 2> /dev/null && return 0 ;;
    magick:*) "${check#magick:}" -version 2> /dev/null | grep -q ImageMagick && return 0 ;;
    fuzz) bash tools/fuzz-clang.sh > /dev/null && return 0 ;;
  esac
  [ "$have_dpkg" -eq 1 ] || return 1
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" || return 1
  done
}

missing=() names=()
for need in "${needs[@]}"; do
  IFS='|' read -r check name packages <<< "$need"
  # shellcheck disable=SC2086 # the packages are words
  found "$check" $packages && continue
  # shellcheck disable=SC2206
  missing+=($packages)
  names+=("$name")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if ! command -v apt-get > /dev/null || [ "$have_dpkg" -eq 0 ]; then
  list=$(printf '%s, ' "${names[@]}")
  echo "install-deps: no apt here: install ${list%, } with this system's packages (going on without them)" >&2
  exit 0
fi

log=$PWD/build/install-deps.log
mkdir -p build
echo "installing ${missing[*]} (log in $log)"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
  sudo -v  # any password prompt before the output goes to the log
fi
if ! { "${as_root[@]}" apt-get update &&
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"; } > "$log" 2>&1; then
  echo "install-deps: installing failed; the end of $log:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
