#!/usr/bin/env bash
# Runs rotozoom_bench once, its repetitions interleaved, and prints the
# renderer's time per frame for each path as a ratio to the plain loop and to
# OpenCV (when the benchmark was built with it), and the frame's copy and
# clear as a ratio to memcpy + memset. Medians over the repetitions.
# Usage: tools/bench-ratios.sh [build dir] [repetitions]
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$repo/build/release}  # a relative one is taken from where you are
reps=${2:-5}
bench="$build/bench/rotozoom_bench"
[ -x "$bench" ] || { echo "build $bench first" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
"$bench" --benchmark_repetitions="$reps" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true --benchmark_out_format=json \
  --benchmark_out="$json" > /dev/null 2>&1 ||
  { echo "$bench failed; run it alone to see why" >&2; exit 1; }

# One field per line in the JSON report; a run ends at its closing brace.
awk -v reps="$reps" '
  function value(line) { sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line); return line }
  /"name":/ { name = value($0) }
  /"real_time":/ { real = value($0) }
  /"time_unit":/ { unit = value($0) }
  /"per_frame":/ { perFrame = value($0) }
  /^ *}/ && name ~ /_median$/ {
    sub(/_median$/, "", name)
    ns[name] = real * (unit == "s" ? 1e9 : unit == "ms" ? 1e6 : unit == "us" ? 1e3 : 1)
    if (perFrame != "") frame[name] = perFrame * 1e9
    name = ""; perFrame = ""
  }
  END {
    plain = frame["BM_RenderSweep/plain"]
    cv = frame["BM_RenderSweepOpenCV"]
    printf "renderer, time per frame over the sweep (median of %d):\n", reps
    printf "  %-10s %10s %9s %10s\n", "path", "us/frame", "/ plain", "/ OpenCV"
    n = split("plain portable avx2 chosen", paths, " ")
    for (i = 1; i <= n; i++) {
      key = "BM_RenderSweep/" paths[i]
      if (!(key in frame)) continue
      printf "  %-10s %10.2f %9.3f", paths[i], frame[key] / 1e3, frame[key] / plain
      if (cv > 0) printf " %10.3f", frame[key] / cv
      printf "\n"
    }
    if (cv > 0) printf "  %-10s %10.2f %9.3f %10.3f\n", "OpenCV", cv / 1e3, cv / plain, 1
    else printf "  OpenCV: not built in\n"
    copy = ns["BM_FrameCopyAndClear"]; libc = ns["BM_MemcpyAndMemset"]
    printf "frame copy + clear %.0f ns, memcpy + memset %.0f ns: ratio %.3f\n", copy, libc, copy / libc
  }' "$json"
