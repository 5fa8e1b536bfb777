// How much of the 256-colour cells' error to carry on (hosts/
// terminal/dither.h): for each picture given, in panes of 160 x 50 and 80 x
// 24, and for each strength, the picture in 256 colours against the 24-bit
// cells' means (what the cells would show with every colour), pixel for pixel
// and seen from a distance (both blurred by a Gaussian of one pixel in linear
// light, then compared in sRGB), both as PSNR; and the bytes of a whole
// screen and of a frame of the animation (its changed cells, over one sweep
// of the zoom, for a picture given with "@animate").
//
// usage: terminal_dither PICTURE.pcx[@animate]...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "hosts/terminal/cells.h"
#include "hosts/terminal/dither.h"
#include "machine/monitor.h"
#include "oracle/reference.h"

std::uint8_t palette[768];

namespace {

struct Rgb {
  int width = 0, height = 0;
  std::vector<double> v;  // width * height * 3, sRGB 0..255
};

Rgb pixelsOf(const TermScreen& s, bool indices) {
  Rgb out;
  out.width = s.cols;
  out.height = 2 * s.rows;
  out.v.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  for (int y = 0; y < out.height; ++y)
    for (int x = 0; x < out.width; ++x) {
      const TermCell& c = s.cells[static_cast<std::size_t>(y / 2) * s.cols + x];
      std::uint32_t colour = y % 2 ? c.bottom : c.top;
      if (indices) colour = termXtermRgb(static_cast<int>(colour));
      for (int k = 0; k < 3; ++k)
        out.v[(static_cast<std::size_t>(y) * out.width + x) * 3 + k] =
            colour >> (16 - 8 * k) & 0xFF;
    }
  return out;
}

double toLight(double s) {
  const double v = s / 255;
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}
double toSrgb(double l) {
  const double v = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
  return std::clamp(v * 255, 0.0, 255.0);
}

// Blurred by a Gaussian of sigma one pixel (out to three) in linear light,
// the edges repeated; back in sRGB.
Rgb seenFromAfar(const Rgb& in) {
  double kernel[7], sum = 0;
  for (int i = -3; i <= 3; ++i) sum += kernel[i + 3] = std::exp(-0.5 * i * i);
  for (double& k : kernel) k /= sum;
  Rgb light = in, across = in;
  for (double& v : light.v) v = toLight(v);
  const auto at = [&](const Rgb& p, int x, int y, int k) {
    x = std::clamp(x, 0, p.width - 1);
    y = std::clamp(y, 0, p.height - 1);
    return p.v[(static_cast<std::size_t>(y) * p.width + x) * 3 + k];
  };
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int k = 0; k < 3; ++k) {
        double s = 0;
        for (int i = -3; i <= 3; ++i) s += kernel[i + 3] * at(light, x + i, y, k);
        across.v[(static_cast<std::size_t>(y) * in.width + x) * 3 + k] = s;
      }
  Rgb out = in;
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < in.width; ++x)
      for (int k = 0; k < 3; ++k) {
        double s = 0;
        for (int i = -3; i <= 3; ++i) s += kernel[i + 3] * at(across, x, y + i, k);
        out.v[(static_cast<std::size_t>(y) * in.width + x) * 3 + k] = toSrgb(s);
      }
  return out;
}

double psnr(const Rgb& a, const Rgb& b) {
  double se = 0;
  for (std::size_t i = 0; i < a.v.size(); ++i) se += (a.v[i] - b.v[i]) * (a.v[i] - b.v[i]);
  const double mse = se / static_cast<double>(a.v.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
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
      const Rgb reference = pixelsOf(means, false), referenceAfar = seenFromAfar(reference);
      for (const float s : strengths) {
        TermScreen shown;
        termDither256(means, box, s, shown);
        const Rgb got = pixelsOf(shown, true);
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
                    s, psnr(got, reference), psnr(seenFromAfar(got), referenceAfar), screen.size(),
                    animate ? std::to_string(frameBytes).c_str() : "");
      }
    }
    std::free(picture);
  }
  return 0;
}
