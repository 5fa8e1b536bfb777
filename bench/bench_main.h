// What the benchmarks share with their main (bench_main.cpp).
#pragma once

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace bench {

// The picture the shipped-picture benchmarks read: test.pcx from the source
// tree, or the file given with --picture=PATH. Any path, however long.
const std::string& picturePath();

// A folder of the benchmark's own for the real programs' runs, under the
// temporary folder and named `name` and the process's id, with `picture` (if
// any) copied into it as the test.pcx they open; removed with what it holds
// when this goes.
class RunFolder {
 public:
  explicit RunFolder(const std::string& name, const std::string& picture = {});
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A benchmark whose set-up or check before timing went wrong: it is reported
// with the reason, is not timed, and the run exits with status 1.
void fail(benchmark::State& state, const std::string& why);

// What a benchmark of the renderer over the demo's sweep reports: the frames
// drawn, "per_frame" (the time of one, as one iteration draws the whole
// sweep) and "agree" (the share of pixels that match the plain loop's frames).
inline void reportSweep(benchmark::State& state, std::size_t frames, double agree) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames));
  state.counters["per_frame"] = benchmark::Counter(
      static_cast<double>(frames),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["agree"] = agree;
}

}  // namespace bench
