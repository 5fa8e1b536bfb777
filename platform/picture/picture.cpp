// The picture converter: a decoded picture (picture_file.h) fitted to the
// screen and reduced to 256 colours (platform/colours).
#include "platform/picture/picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "platform/colours/quantise.h"
#include "platform/hosts/monitor.h"
#include "platform/picture/picture_file.h"
#include "tools/pcxwrite.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
// The sync code the program sets before it shows the picture (the 480-line
// code on top of mode 0x13): with the vga monitor its pixels are square.
constexpr std::uint8_t kProgramMiscOutput = 0xE3;

// ---- Geometry -----------------------------------------------------------------

// Which part of the picture is shown, in its own pixels, and where on the
// screen it goes.
struct Placement {
  double sx, sy, sw, sh;
  int dx, dy, dw, dh;
};

Placement place(int width, int height, const PictureSettings& settings) {
  const double aspect = monitorPixelAspect(settings.monitor, kProgramMiscOutput).value();
  // The screen as the monitor shows it, measured in widths of one of its pixels.
  const double screenW = kWidth, screenH = kHeight * aspect;
  Placement p{};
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

// ---- Pixels ---------------------------------------------------------------------

struct Pixels {
  const std::uint8_t* data;
  int width, height;
  long pitch;
  int bytes;  // 3: red, green, blue; 4: and alpha
};

const std::array<float, 256>& linearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      t[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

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
      if (w > 1e-9) taps[i].push_back({std::clamp(j, 0, limit - 1), static_cast<float>(w / (b - a))});
    }
  }
  return taps;
}

// One input row filtered across into `line` (linear red, green, blue),
// alpha laid over black.
template <int kBytes>
void filterRow(const std::uint8_t* row, const std::vector<std::vector<Tap>>& xs, float* line) {
  const auto& lin = linearTable();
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

// The shown part scaled to its place by area, in linear light: the screen
// as 320 x 200 linear red, green, blue, black outside the placement.
std::vector<float> scaleByArea(const Pixels& src, const Placement& p) {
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

std::uint32_t colourAt(const Pixels& src, int x, int y) {
  const std::uint8_t* px = src.data + y * src.pitch + static_cast<long>(x) * src.bytes;
  if (src.bytes == 3) return std::uint32_t{px[0]} << 16 | px[1] << 8 | px[2];
  const unsigned a = px[3];
  auto over = [a](unsigned c) { return (c * a + 127) / 255; };  // laid over black
  return over(px[0]) << 16 | over(px[1]) << 8 | over(px[2]);
}

// The picture's colours other than black, in order of first appearance, when
// there are at most 255 of them (entry 0 is black); false otherwise.
bool fewColours(const Pixels& src, std::vector<std::uint32_t>& colours) {
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, 1024> slots;
  slots.fill(kEmpty);
  colours.clear();
  std::uint32_t last = 0;  // runs of one colour are common: skip them cheaply
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint32_t c = colourAt(src, x, y);
      if (c == last) continue;
      last = c;
      if (c == 0) continue;  // black is entry 0, never one of the 255
      std::size_t h = (c * 2654435761u) >> 22;
      while (slots[h] != kEmpty && slots[h] != c) h = (h + 1) & 1023;
      if (slots[h] == c) continue;
      slots[h] = c;
      colours.push_back(c);
      if (colours.size() > 255) return false;
    }
  return true;
}

std::uint8_t sixBits(std::uint32_t eight) { return static_cast<std::uint8_t>((eight * 63 + 127) / 255); }

// Whether the DAC shows each of the colours as a colour of its own. Where
// two fall on one, the picture has steps finer than the screen's, a
// gradient most often, and kept undithered it shows bands four times as wide
// as its own: such a picture is reduced as any other.
bool distinctOnTheDac(const std::vector<std::uint32_t>& colours) {
  std::vector<std::uint32_t> shown;
  for (const std::uint32_t c : colours)
    shown.push_back(std::uint32_t{sixBits(c >> 16)} << 12 | sixBits(c >> 8 & 0xFF) << 6 |
                    sixBits(c & 0xFF));
  std::sort(shown.begin(), shown.end());
  return std::adjacent_find(shown.begin(), shown.end()) == shown.end();
}

// A picture of few colours keeps them: each pixel takes the colour of the
// picture pixel nearest its centre.
void keepColours(const Pixels& src, const Placement& p, const std::vector<std::uint32_t>& colours,
                 ScreenPicture& out) {
  std::fill(out.pixels.begin(), out.pixels.end(), 0);
  std::fill(std::begin(out.palette), std::end(out.palette), 0);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    out.palette[3 * (k + 1)] = sixBits(colours[k] >> 16);
    out.palette[3 * (k + 1) + 1] = sixBits(colours[k] >> 8 & 0xFF);
    out.palette[3 * (k + 1) + 2] = sixBits(colours[k] & 0xFF);
  }
  std::vector<int> columns(p.dw);
  for (int x = 0; x < p.dw; ++x)
    columns[x] = std::clamp(static_cast<int>(std::floor(p.sx + (x + 0.5) * p.sw / p.dw)), 0,
                            src.width - 1);
  for (int y = 0; y < p.dh; ++y) {
    const int row =
        std::clamp(static_cast<int>(std::floor(p.sy + (y + 0.5) * p.sh / p.dh)), 0, src.height - 1);
    for (int x = 0; x < p.dw; ++x) {
      const std::uint32_t c = colourAt(src, columns[x], row);
      std::uint8_t index = 0;
      if (c != 0)
        index = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), c) -
                                          colours.begin() + 1);
      out.pixels[(p.dy + y) * kWidth + p.dx + x] = index;
    }
  }
  out.exactColours = true;
}

// ---- Reducing to 256 colours ---------------------------------------------------

void reduceColours(const std::vector<float>& screen, ScreenPicture& out) {
  quantiseScreen(screen.data(), out.palette, out.pixels.data());
  out.exactColours = false;
}

void convertPlaced(const Pixels& src, const Placement& p, ScreenPicture& out) {
  std::vector<std::uint32_t> colours;
  if (fewColours(src, colours) && distinctOnTheDac(colours))
    keepColours(src, p, colours, out);
  else
    reduceColours(scaleByArea(src, p), out);
}

void convert(const Pixels& src, const PictureSettings& settings, ScreenPicture& out) {
  convertPlaced(src, place(src.width, src.height, settings), out);
}

// A JPEG is decoded at the smallest scale that keeps at least this many of
// its pixels across each screen pixel, both ways. Against the whole decode
// on the photographs of bench/picture-quality.sh, one measured 0.3 to 5 dB
// worse (the scaled transform averages in the file's gamma, and halves the
// colour's detail again), two 0 to 4 dB; one and a half, the same as two on
// pictures up to 2560 wide and up to 1.8 dB under it on 5120-wide ones,
// decodes a 4000 x 3000 photograph at 1/8 instead of 1/4 (docs/pictures.md).
constexpr double kJpegPerScreenPixel = 1.5;

}  // namespace

void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out) {
  convert({rgba, width, height, 4L * width, 4}, settings, out);
}

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  DecodedPicture decoded;
  Placement shown{};
  const auto scaleFor = [&](int width, int height) {
    shown = place(width, height, settings);
    return jpegScaleFor(shown.sw, shown.sh, shown.dw, shown.dh, kJpegPerScreenPixel);
  };
  if (!decodePictureFile(path, decoded, error, scaleFor)) return false;
  if (decoded.screen) {
    out = std::move(*decoded.screen);  // already the screen: shown as the loader shows it
    return true;
  }
  const Pixels pixels{decoded.rgba.data(), decoded.width, decoded.height, 4L * decoded.width, 4};
  if (decoded.scale == 1) {
    convert(pixels, settings, out);
    return true;
  }
  // The part shown of the whole picture, in the pixels decoded.
  const double s = decoded.scale;
  shown.sx /= s, shown.sy /= s, shown.sw /= s, shown.sh /= s;
  convertPlaced(pixels, shown, out);
  return true;
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture) {
  return pcxEncode(picture.pixels.data(), picture.palette);
}
