#!/usr/bin/env bash
# Builds the demonstration as a web page into build/web and serves it on
# http://127.0.0.1:8000/ until Ctrl-C.
#   --port N            serve on port N instead; 0 takes a free one
#   --no-serve          build only
#   --no-build          serve what was built before
#   --out DIR           build into (and serve) DIR instead of build/web
#   --single-file[=F]   build, then write the page as one HTML file that runs
#                       when opened from disk (F, else build/rotozoom.html)
# The folder is self-contained: any static web host can serve it as it is.
set -euo pipefail
cd "$(dirname "$0")/.."

port=8000
serve=1
build=1
out=$PWD/build/web
single=
while [ $# -gt 0 ]; do
  case $1 in
    --port) port=${2:?--port needs a number}; shift 2 ;;
    --port=*) port=${1#--port=}; shift ;;
    --no-serve) serve=0; shift ;;
    --no-build) build=0; shift ;;
    --out) out=${2:?--out needs a folder}; shift 2 ;;
    --out=*) out=${1#--out=}; shift ;;
    --single-file) single=$PWD/build/rotozoom.html; serve=0; shift ;;
    --single-file=*) single=${1#--single-file=}; serve=0; shift ;;
    -h|--help) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "run-web.sh: unknown option '$1' (try --help)" >&2; exit 2 ;;
  esac
done
case $port in
  ''|*[!0-9]*) echo "run-web.sh: --port takes a number from 0 to 65535" >&2; exit 2 ;;
esac
if [ "${#port}" -gt 5 ] || [ "$port" -gt 65535 ]; then
  echo "run-web.sh: --port takes a number from 0 to 65535" >&2
  exit 2
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
if [ -n "$single" ] && [ "$build" -eq 0 ]; then
  echo "run-web.sh: --single-file builds the page; it does not go with --no-build" >&2
  exit 2
fi

# The server, in two steps: `check PORT` only tries the port, so that one in
# use is said at once, in one line, before anything is built; `serve PORT
# DIR` takes it for real and prints the one address it serves.
server='
import email.utils, errno, functools, http.server, os, sys

step, port = sys.argv[1], int(sys.argv[2])

class Page(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}
    # The build writes each file compressed beside it: sent as it is to a
    # browser that takes it.
    encodings = (("br", ".br"), ("gzip", ".gz"))

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?")[0].endswith("/"):
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            return super().send_head()
        accepted = {e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")}
        encoding, sent = None, path
        for name, suffix in self.encodings:
            if name in accepted and os.path.isfile(path + suffix):
                encoding, sent = name, path + suffix
                break
        try:
            f = open(sent, "rb")
        except OSError:
            self.send_error(404)
            return None
        st = os.fstat(f.fileno())
        tag = f"\"{st.st_mtime_ns:x}-{st.st_size:x}\""
        if self.headers.get("If-None-Match") == tag:
            f.close()
            self.send_response(304)
            self.send_header("ETag", tag)
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(st.st_size))
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        # Every visit asks whether a file changed (a 304 costs no body): a page
        # never lives on by a guess from the age of its file.
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", tag)
        self.end_headers()
        return f

    def log_message(self, *args):
        pass  # a line a request would bury the address

try:
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port),
        functools.partial(Page, directory=sys.argv[3] if step == "serve" else "."))
except OSError as e:
    if e.errno == errno.EADDRINUSE:
        why = f"port {port} is taken (another server runs there); try --port N, or --port 0 for a free one"
    elif e.errno == errno.EACCES:
        why = f"port {port} needs more rights than this user has; try one above 1023, or --port 0"
    else:
        why = f"cannot serve on port {port}: {e.strerror}"
    print(f"run-web.sh: {why}", file=sys.stderr)
    sys.exit(1)
if step == "check":
    sys.exit(0)
print(f"serving {sys.argv[3]} on http://127.0.0.1:{server.server_address[1]}/ (Ctrl-C to stop)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
'

if [ "$serve" -eq 1 ]; then
  command -v python3 > /dev/null || { echo "run-web.sh: serving needs python3 (tools/install-deps.sh web)" >&2; exit 1; }
  python3 -c "$server" check "$port" || exit 1
fi

if [ "$build" -eq 1 ]; then
  bash tools/install-deps.sh web
  # Debian's emscripten runs its JavaScript tools with the system node, which
  # finds their modules (acorn among them) only here.
  export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
  cmake_dir=$PWD/build/web-cmake
  mkdir -p build
  emcmake cmake -S web -B "$cmake_dir" -DCMAKE_BUILD_TYPE=Release -DROTOZOOM_WEB_OUTPUT="$out" \
    > build/web-configure.log 2>&1 || { tail -n 30 build/web-configure.log; exit 1; }
  cmake --build "$cmake_dir" -j "${JOBS:-4}" > "$cmake_dir/build.log" 2>&1 ||
    { tail -n 30 "$cmake_dir/build.log"; exit 1; }
  echo "the page is in $out"
  if [ -n "$single" ]; then
    # Written whole beside its name, then put in place: never half a file under it.
    if ! { mkdir -p "$(dirname "$single")" && cp "$cmake_dir/rotozoom.html" "$single.part" &&
      mv "$single.part" "$single"; }; then
      rm -f "$single.part"
      echo "run-web.sh: cannot write the page as one file to $single" >&2
      exit 1
    fi
    echo "the page as one file is $single ($(($(wc -c < "$single") / 1024)) KB); open it in a browser"
  fi
elif [ ! -f "$out/index.html" ]; then
  echo "run-web.sh: no page in $out to serve; build it first (without --no-build)" >&2
  exit 1
fi
[ "$serve" -eq 1 ] || exit 0
exec python3 -c "$server" serve "$port" "$out"
