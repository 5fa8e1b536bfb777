#!/usr/bin/env bash
# Installs the project into a temporary prefix, builds the program in
# tests/package against it as an outside project would, and runs it headless.
# Usage: package.sh BUILD_DIR SOURCE_DIR [png|none] (whether the build records PNG frames)
set -euo pipefail
build=$1 src=$2 records=${3:-png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" > "$work/install.log"
for f in bin/rotozoom include/rotozoom/gfx/gfx.h include/rotozoom/platform/pc.h \
         lib/cmake/Rotozoom/RotozoomConfig.cmake share/doc/rotozoom/LICENSE; do
  [ -e "$work/prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$src/tests/package" -B "$work/build" -DCMAKE_PREFIX_PATH="$work/prefix" \
  -DCMAKE_BUILD_TYPE=Release > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/build" > "$work/build.log" || { cat "$work/build.log"; exit 1; }

mkdir "$work/run" && cd "$work/run"
if [ "$records" = png ]; then
  timeout -k 5 60 "$work/build/outside_program" --display none --frames 5 --record 'f%02d.png'
  ls f*.png > /dev/null || { echo "no frames recorded"; exit 1; }
  ran="ran, recorded $(ls f*.png | wc -l) frames"
else
  timeout -k 5 60 "$work/build/outside_program" --display none --frames 5
  ran="ran (this build records no PNG)"
fi
timeout -k 5 10 "$work/build/outside_program" --version
echo "outside program: built against the installed package, $ran"
