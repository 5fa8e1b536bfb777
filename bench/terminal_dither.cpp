// How much of the 256-colour cells' error to carry on (hosts/
// terminal/dither.h): for each picture given, in panes of 160 x 50 and 80 x
// 24, and for each strength, the picture in 256 colours against the 24-bit
// cells' means (what the cells would show with every colour), pixel for pixel
// and seen from a distance, both as PSNR (colours/figures.h, the figures the
// converter is judged by); and the bytes of a whole screen and of a frame of
// the animation (its changed cells, over one sweep of the zoom, for a picture
// given with "@animate").
//
// usage: terminal_dither PICTURE.pcx[@animate]...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colours/figures.h"
#include "gfx/gfx.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/dither.h"
#include "machine/monitor.h"
#include "oracle/reference.h"

std::uint8_t palette[768];

namespace {

// The screen's pixels, cols x 2 rows, as sRGB values three a pixel: the cells'
// 24-bit colours, or their xterm palette indices looked up.
std::vector<float> pixelsOf(const TermScreen& s, bool indices) {
  const int width = s.cols, height = 2 * s.rows;
  std::vector<float> out(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const TermCell& c = s.cells[static_cast<std::size_t>(y / 2) * s.cols + x];
      std::uint32_t colour = y % 2 ? c.bottom : c.top;
      if (indices) colour = termXtermRgb(static_cast<int>(colour));
      for (int k = 0; k < 3; ++k)
        out[(static_cast<std::size_t>(y) * width + x) * 3 + k] =
            static_cast<float>(colour >> (16 - 8 * k) & 0xFF);
    }
  return out;
}

TermScreen meansOf(const std::uint8_t* pixels, const VgaDacEntry (&dac)[256], int cols, int rows,
                   MonitorRect picture) {
  TermPalette colours;
  termDacColours(dac, TermColours::True, colours);
  TermScreen screen{cols, rows, {}};
  termSampleScreen(pixels, colours, picture, screen);
  return screen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: terminal_dither PICTURE.pcx[@animate]...\n");
    return 2;
  }
  gfxInitTables();
  const float strengths[] = {0, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.75f, 1};
  std::printf(
      "| picture | pane | strength | PSNR | from a distance | bytes a screen | bytes a frame |\n");
  std::printf("| --- | --- | --- | --- | --- | --- | --- |\n");
  for (int a = 1; a < argc; ++a) {
    std::string path = argv[a];
    const bool animate = path.ends_with("@animate");
    if (animate) path.resize(path.size() - 8);
    std::uint8_t* picture = gfxLoadPCX(path.c_str(), nullptr, palette);
    if (!picture) {
      std::fprintf(stderr, "terminal_dither: cannot load %s\n", path.c_str());
      return 1;
    }
    VgaDacEntry dac[256];
    for (int i = 0; i < 256; ++i) dac[i] = {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
    for (const auto& [cols, rows] : {std::pair{160, 50}, std::pair{80, 24}}) {
      const MonitorRect box = monitorPicture(Monitor::Vga, 0xE3, cols, 2 * rows);
      const TermScreen means = meansOf(picture, dac, cols, rows, box);
      const std::vector<float> reference = pixelsOf(means, false);
      for (const float s : strengths) {
        TermScreen shown;
        termDither256(means, box, s, shown);
        const SeenFigures seen =
            seenFigures(reference.data(), pixelsOf(shown, true).data(), cols, 2 * rows);
        std::string screen;
        termEncodeScreen({}, shown, TermColours::Xterm256, screen);
        long frameBytes = 0;
        if (animate) {
          // One sweep of the zoom, each frame's changed cells.
          std::vector<std::uint8_t> frame(64000, 0);
          Sweep step;
          TermScreen before;
          constexpr int kFrames = 254;
          for (int f = 0; f < kFrames; ++f, step.step()) {
            std::fill(frame.begin(), frame.end(), 0);
            gfxRotateFullScreenImage(picture, frame.data(), step.angle, step.scale);
            TermScreen now;
            termDither256(meansOf(frame.data(), dac, cols, rows, box), box, s, now);
            std::string bytes;
            termEncodeScreen(before, now, TermColours::Xterm256, bytes);
            if (f > 0) frameBytes += static_cast<long>(bytes.size());
            before = std::move(now);
          }
          frameBytes /= kFrames - 1;
        }
        std::printf("| %s | %d x %d | %.2f | %.2f | %.2f | %zu | %s |\n", path.c_str(), cols, rows,
                    s, seen.psnr, seen.psnrFromDistance, screen.size(),
                    animate ? std::to_string(frameBytes).c_str() : "");
      }
    }
    std::free(picture);
  }
  return 0;
}
