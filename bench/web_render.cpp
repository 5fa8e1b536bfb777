// The portable renderer in WebAssembly, with and without SIMD
// (tools/measure-web.sh builds it both ways and runs it in node): checks
// every frame of the demo's sweep against the plain loop, then times the
// sweep. Google Benchmark has no WebAssembly build here, hence a plain timer.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_sweep.h"
#include "gfx/rotate_paths.h"
#include "oracle/reference.h"

int main() {
  gfxInitTables();
  const std::vector<bench::Frame> sweep = bench::demoSweep();
  const std::vector<std::uint8_t> picture = bench::detailedPicture();
  std::vector<std::uint8_t> frame(64000), expected(64000);

  for (const bench::Frame& f : sweep) {
    std::fill(frame.begin(), frame.end(), 0);
    std::fill(expected.begin(), expected.end(), 0);
    rotatePortable(picture.data(), frame.data(), f.angle, f.scale);
    referenceRotate(picture.data(), expected.data(), f.angle, f.scale);
    if (frame != expected) {
      std::printf("differs at angle %d scale %d\n", f.angle, f.scale);
      return 1;
    }
  }

  std::vector<double> perFrame;
  for (int repetition = 0; repetition < 5; ++repetition) {
    const auto start = std::chrono::steady_clock::now();
    for (const bench::Frame& f : sweep)
      rotatePortable(picture.data(), frame.data(), f.angle, f.scale);
    const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
    perFrame.push_back(took.count() / static_cast<double>(sweep.size()));
  }
  std::sort(perFrame.begin(), perFrame.end());
  std::printf("bit-exact over %zu frames; %.1f us per frame (median of 5)\n", sweep.size(),
              perFrame[2]);
  return 0;
}
