#!/usr/bin/env bash
# Builds the demonstration and runs it on the picture the project ships.
# Any options are passed on (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build build/release -j "$(nproc)" --target rotozoom
exec build/release/rotozoom "$@"
