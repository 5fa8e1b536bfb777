// The renderer's paths over the demo's own sweep, and the frame's copy and clear.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_main.h"
#include "bench_sweep.h"
#include "demo/frame.h"
#include "gfx/gfx.h"
#include "gfx/rotate_paths.h"

namespace {

using RotatePath = void (*)(const std::uint8_t*, std::uint8_t*, std::int16_t, std::int16_t);

// One iteration draws the whole sweep (reported by bench::reportSweep).
void BM_RenderSweep(benchmark::State& state, RotatePath render) {
#ifdef ROTATE_HAS_AVX2_PATH
  // A build can contain the AVX2 path and still run on a CPU without those instructions, where
  // calling it would fault, so this test comes before the first call.
  if (render == rotateAvx2 && !rotateAvx2Supported()) {
    state.SkipWithError("no AVX2 on this CPU");
    return;
  }
#endif
  gfxInitTables();
  const auto sweep = bench::demoSweep();
  const auto picture = bench::detailedPicture();
  // Neither buffer is cleared between frames. Both start at zero and receive the same sequence, so
  // a pixel that a path left unwritten would show up as a stale value.
  std::vector<std::uint8_t> screen(64000, 0), expected(64000, 0);

  // Check before timing: every 16th frame of the sweep as the plain loop draws it.
  double same = 0, compared = 0;
  // For the 2040 steps of the default sweep this takes frames 0, 16, ... 2032: 128 frames,
  // 8,192,000 pixels. Doubles hold such whole counts exactly, so the equality test below is exact.
  for (std::size_t i = 0; i < sweep.size(); i += 16) {
    const bench::Frame f = sweep[i];
    render(picture.data(), screen.data(), f.angle, f.scale);
    rotatePlain(picture.data(), expected.data(), f.angle, f.scale);
    for (int p = 0; p < 64000; ++p) same += screen[p] == expected[p];
    compared += 64000;
  }
  // One differing pixel ends the benchmark before the timed loop, so the share handed to
  // reportSweep is 1 whenever that call is reached.
  if (same != compared) return bench::fail(state, "frames differ from the plain loop");

  for (auto _ : state) {
    for (const bench::Frame f : sweep) {
      render(picture.data(), screen.data(), f.angle, f.scale);
      benchmark::DoNotOptimize(screen.data());
      // Makes the compiler treat the screen as read here; otherwise it could drop writes that the
      // next frame overwrites.
      benchmark::ClobberMemory();
    }
  }
  bench::reportSweep(state, sweep.size(), same / compared);
}
BENCHMARK_CAPTURE(BM_RenderSweep, plain, rotatePlain)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RenderSweep, portable, rotatePortable)->Unit(benchmark::kMillisecond);
#ifdef ROTATE_HAS_AVX2_PATH
BENCHMARK_CAPTURE(BM_RenderSweep, avx2, rotateAvx2)->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(BM_RenderSweep, chosen, gfxRotateFullScreenImage)->Unit(benchmark::kMillisecond);

void BM_FrameCopyAndClear(benchmark::State& state) {
  std::vector<std::uint8_t> offscreen(64000, 1), framebuffer(65536);
  for (auto _ : state) {
    frameCopy(framebuffer.data(), offscreen.data());
    frameClear(offscreen.data());
    benchmark::DoNotOptimize(framebuffer.data());
    benchmark::DoNotOptimize(offscreen.data());
    benchmark::ClobberMemory();
  }
  // Each iteration counts 64000 bytes copied and 64000 cleared, 128000 in all, the same sum as the
  // memcpy benchmark, so the two rates compare directly.
  state.SetBytesProcessed(state.iterations() * 2 * 64000);
}
BENCHMARK(BM_FrameCopyAndClear);

// The yardstick for the one above: the C library's own block copy and fill.
void BM_MemcpyAndMemset(benchmark::State& state) {
  // Only the first iteration copies ones; after the memset the source is all zeros.
  std::vector<std::uint8_t> offscreen(64000, 1), framebuffer(65536);
  for (auto _ : state) {
    std::memcpy(framebuffer.data(), offscreen.data(), 64000);
    std::memset(offscreen.data(), 0, 64000);
    benchmark::DoNotOptimize(framebuffer.data());
    benchmark::DoNotOptimize(offscreen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * 64000);
}
BENCHMARK(BM_MemcpyAndMemset);

}  // namespace
