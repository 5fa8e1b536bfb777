#!/usr/bin/env bash
# Installs the Debian packages that a group of tasks needs, only those missing,
# with sudo when not run as root:
#   run   building and running the demonstration (tools/run-demo.sh)
#   test  that, and the tests, benchmarks and fuzzer (tests/run.sh, .ci/run)
#   web   building and serving the web page (tools/run-web.sh)
# It prints one line, what it installs; apt's own output goes to the
# repository's build/install-deps.log, and its end is shown only on failure.
# Usage: tools/install-deps.sh [run|test|web]   (test when not given)
set -euo pipefail
cd "$(dirname "$0")/.."

run=(cmake g++ make pkg-config libpng-dev zlib1g-dev libgif-dev libsdl2-dev
  # --picture and pcxconvert
  libsdl2-image-dev libimagequant-dev)
test=(
  googletest libgtest-dev libbenchmark-dev tmux
  xvfb xauth xdotool imagemagick x11-utils valgrind
  # the terminal's pictures: xterm (sixel) and kitty under Xvfb, libsixel's decoder
  xterm kitty libsixel-bin
  # the PCX fuzzer
  clang-14 libclang-rt-14-dev
  # the web page (tools/run-web.sh) and its browser tests
  emscripten chromium python3
)
case ${1:-test} in
  run) packages=("${run[@]}") ;;
  web) packages=(cmake make emscripten python3) ;;
  test)
    packages=("${run[@]}" "${test[@]}")
    # node and npm may come from elsewhere than Debian; install them only when absent.
    command -v node > /dev/null || packages+=(nodejs)
    command -v npm > /dev/null || packages+=(npm)
    ;;
  *)
    echo "usage: tools/install-deps.sh [run|test|web]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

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
