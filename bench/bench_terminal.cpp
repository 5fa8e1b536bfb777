// What one terminal frame costs the host: sampling the screen into 160 x 50
// cells and encoding the cells that changed, over the demo's own animation of
// the shipped picture. The bytes per frame are what the terminal must take.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "bench_main.h"
#include "demo/frame.h"
#include "gfx/gfx.h"
#include "gfx/pcxpath.h"
#include "hosts/terminal/cells.h"
#include "machine/monitor.h"
#include "oracle/reference.h"

std::uint8_t palette[768];

namespace {

constexpr int kCols = 160, kRows = 50, kFrames = 254;  // one sweep of the zoom

// The animation's frames, rendered once before anything is timed; none when
// the picture cannot be loaded, and `error` says why.
const std::vector<std::vector<std::uint8_t>>& frames(std::string& error) {
  static std::string why;
  static const auto all = [] {
    gfxInitTables();
    std::vector<std::vector<std::uint8_t>> out;
    std::uint8_t* picture = pcxLoadPath(bench::picturePath(), nullptr, palette, &why);
    if (!picture) {
      why = "cannot load " + bench::picturePath() + ": " + why;
      return out;
    }
    std::vector<std::uint8_t> screen(kFrameBytes, 0);
    Sweep step;
    for (int i = 0; i < kFrames; ++i, step.step()) {
      gfxRotateFullScreenImage(picture, screen.data(), step.angle, step.scale);
      out.push_back(screen);
      frameClear(screen.data());
    }
    std::free(picture);
    return out;
  }();
  error = why;
  return all;
}

void BM_TerminalFrame(benchmark::State& state) {
  const auto mode = static_cast<TermColours>(state.range(0));
  std::string error;
  const auto& all = frames(error);
  if (all.empty()) return bench::fail(state, error);
  VgaDacEntry dac[256];
  for (int i = 0; i < 256; ++i) dac[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  TermPalette colours;
  termDacColours(dac, mode, colours);
  const MonitorRect picture = monitorPicture(Monitor::Vga, 0xE3, kCols, 2 * kRows);

  TermScreen shown{kCols, kRows, {}}, next{kCols, kRows, {}};
  std::string out;
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    out.clear();
    termSampleScreen(all[i].data(), colours, picture, next);
    termEncodeScreen(shown, next, mode, out);
    std::swap(shown, next);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
    if (++i == all.size()) i = 0;
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(mode == TermColours::True ? "24-bit, 160 x 50" : "256 colours, 160 x 50");
}
BENCHMARK(BM_TerminalFrame)
    ->Arg(static_cast<int>(TermColours::True))
    ->Arg(static_cast<int>(TermColours::Xterm256));

}  // namespace
