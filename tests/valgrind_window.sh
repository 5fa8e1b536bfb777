#!/usr/bin/env bash
# memcheck over a short windowed run on a virtual X server: no error, no leak.
# SDL draws with its software renderer into a plain X image, so that no GL
# driver (with leaks of its own) is loaded, and talks to no session bus.
# usage: valgrind_window.sh ROTOZOOM_BINARY SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
need_tools Xvfb valgrind

bin=$(realpath "$1")
src=$2
work=$(mktemp -d)
trap 'stop_xvfb; rm -rf "$work"' EXIT
start_xvfb "$work"
cp "$src/test.pcx" "$work/"
cd "$work"
DBUS_SESSION_BUS_ADDRESS=disabled: SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0 \
  valgrind --quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible \
  "$bin" --display window --fps 0 --frames 100
echo "memcheck clean"
