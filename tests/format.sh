#!/usr/bin/env bash
# The tree's C++ as the committed .clang-format lays it out: every source and
# header of the layers, programs, tests and benchmarks. Skipped (77) without
# clang-format 14, the version the tree is formatted with: other versions lay
# out some constructs differently.
#   tests/format.sh SOURCE_DIR        check (a list of the files that differ)
#   tests/format.sh SOURCE_DIR --fix  format them in place
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
src=$1 mode=${2:-check}

tool=
for name in clang-format-14 clang-format; do
  if command -v "$name" > /dev/null && "$name" --version | grep -q 'version 14\.'; then
    tool=$name
    break
  fi
done
[ -n "$tool" ] || skip "clang-format 14 is not installed (tools/install-deps.sh)"

cd "$src"
mapfile -t files < <(find base platform gfx demo examples tools tests bench \
  -path tests/web -prune -o \( -name '*.cpp' -o -name '*.h' \) -print | sort)
[ "${#files[@]}" -gt 0 ] || fail "no C++ files under $src"
if [ "$mode" = --fix ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
# One run over every file; each place that differs is reported as FILE:LINE:COLUMN.
mapfile -t differ < <("$tool" --dry-run "${files[@]}" 2>&1 | sed -nE 's/^([^:]+\.(cpp|h)):[0-9]+:[0-9]+: .*/\1/p' | sort -u)
[ "${#differ[@]}" -eq 0 ] ||
  fail "${#differ[@]} of ${#files[@]} files are not formatted (bash tests/format.sh . --fix): ${differ[*]}"
echo "${#files[@]} files formatted as .clang-format says"
