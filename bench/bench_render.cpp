// The renderer over the demo's own sweep, and the frame's copy and clear.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "demo/frame.h"
#include "gfx/gfx.h"

namespace {

struct Frame {
  std::int16_t angle, scale;
};

// angle 0..255..0 and scale 0..127..0 advancing together, as the demo's loop steps them.
std::vector<Frame> demoSweep(int frames) {
  std::vector<Frame> sweep;
  std::int16_t angle = 0, aDir = 1, scale = 0, sDir = 1;
  for (int i = 0; i < frames; ++i) {
    sweep.push_back({angle, scale});
    angle += aDir;
    if (angle >= 255)
      aDir = -1;
    else if (angle < 1)
      aDir = 1;
    scale += sDir;
    if (scale >= 127)
      sDir = -1;
    else if (scale < 1)
      sDir = 1;
  }
  return sweep;
}

std::vector<std::uint8_t> detailedPicture() {
  std::mt19937 rng(7);
  std::vector<std::uint8_t> img(64000);
  for (auto& p : img) p = static_cast<std::uint8_t>(rng());
  return img;
}

constexpr int kSweepFrames = 2040;

void BM_RenderSweep(benchmark::State& state) {
  gfxInitTables();
  const auto sweep = demoSweep(kSweepFrames);
  const auto picture = detailedPicture();
  std::vector<std::uint8_t> screen(64000, 0);
  std::size_t i = 0;
  for (auto _ : state) {
    const Frame f = sweep[i];
    gfxRotateFullScreenImage(picture.data(), screen.data(), f.angle, f.scale);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
    if (++i == sweep.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetLabel("per frame");
}
BENCHMARK(BM_RenderSweep);

void BM_FrameCopyAndClear(benchmark::State& state) {
  std::vector<std::uint8_t> offscreen(64000, 1), framebuffer(65536);
  for (auto _ : state) {
    frameCopy(framebuffer.data(), offscreen.data());
    frameClear(offscreen.data());
    benchmark::DoNotOptimize(framebuffer.data());
    benchmark::DoNotOptimize(offscreen.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * 2 * 64000);
}
BENCHMARK(BM_FrameCopyAndClear);

}  // namespace
