// What the benchmarks share with their main (bench_main.cpp).
#pragma once

#include <benchmark/benchmark.h>

#include <string>

namespace bench {

// The picture the shipped-picture benchmarks read: test.pcx from the source
// tree, or the file given with --picture=PATH. Any path, however long.
const std::string& picturePath();

// A benchmark whose set-up or check before timing went wrong: it is reported
// with the reason, is not timed, and the run exits with status 1.
void fail(benchmark::State& state, const std::string& why);

}  // namespace bench
