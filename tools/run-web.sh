#!/usr/bin/env bash
# Builds the demonstration as a web page into build/web and serves it on
# http://localhost:8000/ (--port N for another port, --no-serve to build only).
# The folder is self-contained: any static web host can serve it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8000
serve=1
while [ $# -gt 0 ]; do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --no-serve) serve=0; shift ;;
    -h|--help) sed -n '2,4p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-web.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
case $port in
  ''|*[!0-9]*) echo "run-web.sh: --port takes a number" >&2; exit 2 ;;
esac

bash tools/install-deps.sh web
# Debian's emscripten runs its JavaScript tools with the system node, which
# finds their modules (acorn among them) only here.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
mkdir -p build
emcmake cmake -S web -B build/web-cmake -DCMAKE_BUILD_TYPE=Release -DROTOZOOM_WEB_OUTPUT="$PWD/build/web" \
  > build/web-configure.log 2>&1 || { tail -n 30 build/web-configure.log; exit 1; }
cmake --build build/web-cmake -j "$(nproc)" > build/web-cmake/build.log ||
  { tail -n 30 build/web-cmake/build.log; exit 1; }
echo "the page is in $PWD/build/web"
[ "$serve" -eq 1 ] || exit 0

echo "serving it on http://localhost:$port/ (Ctrl-C to stop)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build/web
