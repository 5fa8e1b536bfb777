// What one terminal frame costs the host: sampling the screen into 160 x 50
// cells and encoding the cells that changed, or, in a terminal that shows
// pixels, scaling the screen and encoding it as kitty's graphics, sixel or an
// iTerm2 image; over the demo's own animation of the shipped picture. The
// bytes per frame are what the terminal must take.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_main.h"
#include "demo/frame.h"
#include "gfx/gfx.h"
#include "gfx/pcxpath.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/compress.h"
#include "hosts/terminal/dither.h"
#include "hosts/terminal/iterm.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/scale.h"
#include "hosts/terminal/sixel.h"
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
  // As the host does: the means in 24-bit, dithered in 256 colours.
  TermPalette colours;
  termDacColours(dac, TermColours::True, colours);
  const MonitorRect picture = monitorPicture(Monitor::Vga, 0xE3, kCols, 2 * kRows);

  TermScreen shown{kCols, kRows, {}}, next{kCols, kRows, {}}, means{kCols, kRows, {}};
  std::string out;
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    out.clear();
    if (mode == TermColours::True) {
      termSampleScreen(all[i].data(), colours, picture, next);
    } else {
      termSampleScreen(all[i].data(), colours, picture, means);
      termDither256(means, picture, kTermDitherStrength, next);
    }
    termEncodeScreen(shown, next, mode, out);
    std::swap(shown, next);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
    if (++i == all.size()) i = 0;
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(mode == TermColours::True ? "24-bit, 160 x 50" : "256 colours dithered, 160 x 50");
}
BENCHMARK(BM_TerminalFrame)
    ->Arg(static_cast<int>(TermColours::True))
    ->Arg(static_cast<int>(TermColours::Xterm256));

// The protocols and their variants, as the host would send each frame.
enum Picture {
  kSixelShared,   // sixel, the registers kept by the terminal: none sent once the DAC is in
  kSixelEach,     // sixel, each picture defining the registers it uses
  kKittyRgb,      // kitty, 24-bit RGB as it is
  kKittyDeflate,  // kitty, the same deflated (o=z)
  kKittyPng,      // kitty, an indexed PNG (the host's choice)
  kIterm,         // iTerm2, an indexed PNG
};

void BM_TerminalPicture(benchmark::State& state) {
  const auto kind = static_cast<Picture>(state.range(0));
  const int scale = static_cast<int>(state.range(1));
  std::string error;
  const auto& all = frames(error);
  if (all.empty()) return bench::fail(state, error);
  if (kind >= kKittyDeflate && !termCompressionAvailable())
    return bench::fail(state, "this build has no zlib");
  VgaDacEntry dac[256];
  for (int i = 0; i < 256; ++i) dac[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
  const TermImageLayout layout{scale, kVgaWidth * scale, kVgaHeight * scale};
  bool define[256];
  std::fill(std::begin(define), std::end(define), false);

  std::vector<std::uint8_t> scaled;
  std::string out;
  std::size_t i = 0, bytes = 0;
  for (auto _ : state) {
    out.clear();
    termScaleImage(all[i].data(), layout, scaled);
    const std::uint8_t* p = scaled.data();
    switch (kind) {
      case kSixelShared:
        termEncodeSixel(p, layout.width, layout.height, dac, define, out);
        break;
      case kSixelEach: {
        bool used[256] = {};
        for (std::size_t k = 0; k < kVgaScreenBytes; ++k) used[all[i][k]] = true;
        termEncodeSixel(p, layout.width, layout.height, dac, used, out);
        break;
      }
      case kKittyRgb:
        termEncodeKitty(p, layout.width, layout.height, dac, TermKittyFormat::Rgb, 1, out);
        break;
      case kKittyDeflate:
        termEncodeKitty(p, layout.width, layout.height, dac, TermKittyFormat::RgbDeflated, 1, out);
        break;
      case kKittyPng:
        termEncodeKitty(p, layout.width, layout.height, dac, TermKittyFormat::Png, 1, out);
        break;
      case kIterm:
        termEncodeIterm(p, layout.width, layout.height, dac, out);
        break;
    }
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
    if (++i == all.size()) i = 0;
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations());
  static const char* const names[] = {"sixel, registers kept",
                                      "sixel, registers each frame",
                                      "kitty RGB",
                                      "kitty RGB deflated",
                                      "kitty PNG",
                                      "iTerm2 PNG"};
  state.SetLabel(std::string(names[kind]) + ", x" + std::to_string(scale));
}
BENCHMARK(BM_TerminalPicture)
    ->ArgsProduct({{kSixelShared, kSixelEach, kKittyRgb, kKittyDeflate, kKittyPng, kIterm}, {1, 2}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
