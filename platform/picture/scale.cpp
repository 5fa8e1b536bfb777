// The screen's geometry for a picture, and the picture scaled to it by area
// in linear light.
#include "scale.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"
#include "machine/monitor.h"
#include "machine/vga.h"

namespace {

constexpr int kWidth = kVgaWidth, kHeight = kVgaHeight;
// The sync code the program sets before it shows the picture (the 480-line
// code on top of mode 0x13): with the vga monitor its pixels are square.
constexpr std::uint8_t kProgramMiscOutput = kVgaMisc480Lines;

struct Tap {
  int index;
  float weight;
};

// Box-filter taps: output pixel i covers [start + length * i / count,
// start + length * (i + 1) / count) of the input, each input pixel weighted
// by how much of it lies inside.
std::vector<std::vector<Tap>> boxTaps(double start, double length, int count, int limit) {
  std::vector<std::vector<Tap>> taps(count);
  for (int i = 0; i < count; ++i) {
    const double a = start + length * i / count, b = start + length * (i + 1) / count;
    for (int j = static_cast<int>(std::floor(a)); j < b; ++j) {
      const double w = std::min<double>(b, j + 1) - std::max<double>(a, j);
      if (w > 1e-9)
        taps[i].push_back({std::clamp(j, 0, limit - 1), static_cast<float>(w / (b - a))});
    }
  }
  return taps;
}

// One input row filtered across into `line` (linear red, green, blue),
// alpha laid over black.
template <int kBytes>
void filterRow(const std::uint8_t* row, const std::vector<std::vector<Tap>>& xs, float* line) {
  const auto& lin = linearOfByte();
  for (std::size_t x = 0; x < xs.size(); ++x) {
    float r = 0, g = 0, b = 0;
    for (const Tap& t : xs[x]) {
      const std::uint8_t* px = row + static_cast<long>(t.index) * kBytes;
      float w = t.weight;
      if constexpr (kBytes == 4) w *= px[3] * (1.0f / 255);
      r += w * lin[px[0]];
      g += w * lin[px[1]];
      b += w * lin[px[2]];
    }
    line[3 * x] = r;
    line[3 * x + 1] = g;
    line[3 * x + 2] = b;
  }
}

}  // namespace

PicturePlacement picturePlace(int width, int height, const PictureSettings& settings) {
  const double aspect = monitorPixelAspect(settings.monitor, kProgramMiscOutput).value();
  // The screen as the monitor shows it, measured in widths of one of its pixels.
  const double screenW = kWidth, screenH = kHeight * aspect;
  PicturePlacement p{};
  if (settings.fit == PictureFit::Cover) {
    const double scale = std::max(screenW / width, screenH / height);
    p.sw = std::min<double>(width, screenW / scale);
    p.sh = std::min<double>(height, screenH / scale);
    p.sx = (width - p.sw) / 2;
    p.sy = (height - p.sh) / 2;
    p.dw = kWidth;
    p.dh = kHeight;
  } else {
    const double scale = std::min(screenW / width, screenH / height);
    p.sw = width;
    p.sh = height;
    p.dw = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kWidth);
    p.dh = std::clamp(static_cast<int>(std::lround(height * scale / aspect)), 1, kHeight);
    p.dx = (kWidth - p.dw) / 2;
    p.dy = (kHeight - p.dh) / 2;
  }
  return p;
}

// The shown part scaled to its place by area, in linear light: the screen
// as 320 x 200 linear red, green, blue, black outside the placement.
std::vector<float> pictureScaleByArea(const PicturePixels& src, const PicturePlacement& p) {
  const auto xs = boxTaps(p.sx, p.sw, p.dw, src.width);
  const auto ys = boxTaps(p.sy, p.sh, p.dh, src.height);
  std::vector<float> line(3 * p.dw), screen(3 * kWidth * kHeight, 0.0f);
  for (int y = 0; y < p.dh; ++y) {
    float* sum = &screen[3 * ((p.dy + y) * kWidth + p.dx)];
    for (const Tap& t : ys[y]) {
      const std::uint8_t* row = src.data + t.index * src.pitch;
      if (src.bytes == 4)
        filterRow<4>(row, xs, line.data());
      else
        filterRow<3>(row, xs, line.data());
      for (int k = 0; k < 3 * p.dw; ++k) sum[k] += t.weight * line[k];
    }
  }
  return screen;
}

std::uint32_t pictureColourAt(const PicturePixels& src, int x, int y) {
  const std::uint8_t* px = src.data + y * src.pitch + static_cast<long>(x) * src.bytes;
  if (src.bytes == 3) return std::uint32_t{px[0]} << 16 | px[1] << 8 | px[2];
  const unsigned a = px[3];
  auto over = [a](unsigned c) { return (c * a + 127) / 255; };  // laid over black
  return over(px[0]) << 16 | over(px[1]) << 8 | over(px[2]);
}
