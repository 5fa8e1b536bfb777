#!/usr/bin/env bash
# Prints the newest clang on the PATH that can build this project's libFuzzer
# targets, as "CC CXX" (clang-16 clang++-16, say): one that compiles C++20 and
# links -fsanitize=fuzzer,address,undefined (its compiler runtime is a package
# of its own). Status 1, and nothing printed, when there is none.
# Usage: tools/fuzz-clang.sh
set -uo pipefail

# clang++, clang++-14, clang++-17, ...: newest version first, by what each says it is.
candidates=$(for cxx in $(compgen -c clang++ | grep -xE 'clang\+\+(-[0-9]+)?' | sort -u); do
  version=$("$cxx" -dumpversion 2> /dev/null) && echo "$version $cxx"
done | sort -rV | cut -d' ' -f2)
[ -n "$candidates" ] || exit 1

probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
cat > "$probe/probe.cpp" << 'EOF'
#include <cstddef>
#include <cstdint>
#include <span>
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return std::span(data, size).empty() ? 0 : 0;
}
EOF
for cxx in $candidates; do
  cc=${cxx/clang++/clang}
  command -v "$cc" > /dev/null || continue
  if "$cxx" -std=c++20 -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" \
    > /dev/null 2>&1; then
    echo "$cc $cxx"
    exit 0
  fi
done
exit 1
