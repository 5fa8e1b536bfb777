#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need,
# only those missing. Uses sudo when not run as root.
set -euo pipefail

packages=(
  cmake g++ make pkg-config
  googletest libgtest-dev libbenchmark-dev
  libpng-dev libgif-dev libsdl2-dev tmux
  xvfb xauth xdotool imagemagick x11-utils valgrind
  # the PCX fuzzer and the PCX benchmark's peer
  clang-14 libclang-rt-14-dev libsdl2-image-dev
  # the web page (tools/run-web.sh) and its browser tests
  emscripten chromium python3
)
# node and npm may come from elsewhere than Debian; install them only when absent.
command -v node > /dev/null || packages+=(nodejs)
command -v npm > /dev/null || packages+=(npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
"${as_root[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
