#!/usr/bin/env bash
# Every shell script of the tree clean under shellcheck, as the tree's
# .shellcheckrc says (its few conventions, each with its reason there).
# Skipped (77) without shellcheck.
#   tests/shellcheck.sh SOURCE_DIR
set -euo pipefail
source "$(cd "${0%/*}" && pwd)/lib.sh"
src=$1

command -v shellcheck > /dev/null || skip "shellcheck is not installed (tools/install-deps.sh)"
cd "$src"
# The scripts: every *.sh, and the files whose first line runs a shell; those
# git knows of in a clone, else those outside the build folders.
list() {
  git ls-files 2> /dev/null && return 0
  find . \( -name 'build*' -o -name .git -o -name node_modules \) -prune -o -type f -print
}
mapfile -t scripts < <(
  list | while read -r file; do
      case ${file##*/} in
        *.sh) echo "$file" ;;
        *.*) ;;  # another kind of file, or a dot file
        *) head -n 1 "$file" 2> /dev/null | grep -qE '^#!.*\b(ba)?sh\b' && echo "$file" ;;
      esac
    done | sort)
[ "${#scripts[@]}" -gt 0 ] || fail "no shell scripts under $src"
shellcheck -f gcc "${scripts[@]}" || fail "shellcheck: the warnings above, in ${#scripts[@]} scripts"
echo "${#scripts[@]} scripts clean under shellcheck"
