// The terminal's picture sampled: each output pixel the mean of the picture
// pixels it covers, in the DAC's colours made ready for it.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/colour.h"
#include "hosts/terminal/cells.h"

namespace {

double lightOf(int value) {  // an sRGB value 0..255 as light, 0..1
  return srgbToLinear(value);
}

// Each sRGB value's light (0..65535), and back: the sRGB value whose light is
// nearest, so that the mean of one colour is that colour.
struct LightTables {
  std::array<std::uint16_t, 256> level;
  std::array<std::uint8_t, 65536> value;
};

const LightTables& lightTables() {
  static const LightTables tables = [] {
    LightTables t{};
    for (int i = 0; i < 256; ++i)
      t.level[i] = static_cast<std::uint16_t>(std::lround(lightOf(i) * 65535));
    int v = 0;
    for (int x = 0; x < 65536; ++x) {
      while (v < 255 && 2 * x > t.level[v] + t.level[v + 1]) ++v;
      t.value[x] = static_cast<std::uint8_t>(v);
    }
    return t;
  }();
  return tables;
}

// ---- The area filter -----------------------------------------------------------

// Along one axis: the picture pixels each output pixel covers, and how much of
// the output pixel each makes up, in 65536ths that add up to exactly 65536.
constexpr int kWeightBits = 16;

struct Taps {
  int most = 0;                       // taps per output pixel; those unused weigh 0
  std::vector<int> first;             // each output pixel's first picture pixel
  std::vector<std::uint32_t> weight;  // `most` for each output pixel
};

// Output pixels 0..length-1 over `size` picture pixels. Output pixel o spans
// [o size, (o + 1) size) and picture pixel s spans [s length, (s + 1) length),
// in units of 1 / length of a picture pixel, so the overlaps are whole numbers.
// Each weight is rounded where its span ends, so that none is off by more than
// one and together they make exactly the whole.
void makeTaps(int size, int length, Taps& taps) {
  taps.most = std::min((size + length - 1) / length + 1, size);
  taps.first.assign(length, 0);
  taps.weight.assign(static_cast<std::size_t>(length) * taps.most, 0);
  for (int o = 0; o < length; ++o) {
    const long lo = static_cast<long>(o) * size, hi = lo + size;
    const int first = static_cast<int>(lo / length);
    const int last = static_cast<int>((hi - 1) / length);
    std::uint32_t* w = &taps.weight[static_cast<std::size_t>(o) * taps.most];
    long before = 0;  // the whole up to the start of picture pixel s, rounded
    for (int s = first; s <= last; ++s) {
      const long end = std::min(hi, (s + 1L) * length) - lo;
      const long upTo = ((end << kWeightBits) + size / 2) / size;
      w[s - first] = static_cast<std::uint32_t>(upTo - before);
      before = upTo;
    }
    // Kept inside the picture: a span near its end starts early, with
    // weights of 0 in front, so that every output pixel reads `most` pixels.
    const int start = std::min(first, size - taps.most);
    if (start < first) {
      std::copy_backward(w, w + (last - first + 1), w + (last - start + 1));
      std::fill(w, w + (first - start), 0u);
    }
    taps.first[o] = start;
  }
}

// The taps of the last picture size asked for, on this thread: a terminal
// keeps its size for many frames.
const Taps& tapsFor(int size, int length, bool across) {
  struct Cached {
    int length = 0;
    Taps taps;
  };
  thread_local Cached cache[2];
  Cached& c = cache[across];
  if (c.length != length) {
    makeTaps(size, length, c.taps);
    c.length = length;
  }
  return c.taps;
}

}  // namespace

void termDacColours(const VgaDacEntry (&dac)[256], TermColours mode, TermPalette& out,
                    TermAverage average) {
  const LightTables& light = lightTables();
  out.mode = mode;
  out.average = average;
  // The DAC's colours shown 8-bit, the way the window shows them.
  const std::array<ShownRgb, 256> shown = dacShownRgb(dac);
  for (int i = 0; i < 256; ++i) {
    const int channels[3] = {shown[i].red, shown[i].green, shown[i].blue};
    for (int k = 0; k < 3; ++k) {
      const int value = channels[k];
      out.level[i][k] = average == TermAverage::Light ? light.level[value]
                                                      : static_cast<std::uint16_t>(value * 257);
    }
  }
}

MonitorRect termCellPicture(Monitor monitor, std::uint8_t miscOutput, int cols, int rows,
                            int cellWidth, int cellHeight) {
  if (cellWidth <= 0 || cellHeight <= 0 || cellHeight == 2 * cellWidth)
    return monitorPicture(monitor, miscOutput, cols, 2 * rows);
  // The frame as large as fits in the terminal's own pixels, then its edges
  // in output pixels: a cell across, half a cell down.
  const double width = static_cast<double>(cols) * cellWidth;
  const double height = static_cast<double>(rows) * cellHeight;
  const MonitorRect frame = monitorFrame(monitor, 1);
  const double s = std::min(width / frame.width, height / frame.height);
  const double pictureWidth = kVgaWidth * s;
  const double pictureHeight = kVgaHeight * monitorPixelAspect(monitor, miscOutput).value() * s;
  const double left = (width - pictureWidth) / 2, top = (height - pictureHeight) / 2;
  const auto across = [&](double x) { return static_cast<int>(std::lround(x / cellWidth)); };
  const auto down = [&](double y) { return static_cast<int>(std::lround(2 * y / cellHeight)); };
  const int x = across(left), y = down(top);
  return {x, y, across(left + pictureWidth) - x, down(top + pictureHeight) - y};
}

void termSampleScreen(const std::uint8_t* pixels, const TermPalette& palette, MonitorRect picture,
                      TermScreen& screen) {
  const TermColour black = termBlack(palette.mode);
  screen.cells.assign(static_cast<std::size_t>(screen.cols) * screen.rows, {black, black});
  // The output pixels that show the picture.
  const int x0 = std::max(picture.x, 0), x1 = std::min(picture.x + picture.width, screen.cols);
  const int y0 = std::max(picture.y, 0), y1 = std::min(picture.y + picture.height, 2 * screen.rows);
  if (x0 >= x1 || y0 >= y1) return;

  const Taps& across = tapsFor(kVgaWidth, picture.width, true);
  const Taps& down = tapsFor(kVgaHeight, picture.height, false);
  const std::size_t stride = static_cast<std::size_t>(x1 - x0) * 3;
  // Sums of 16-bit levels times weights that make 65536 stay below 2^32.
  constexpr std::uint32_t kHalf = 1u << (kWeightBits - 1);

  // First across: each picture row that the shown output rows reach, as the
  // means of the shown columns.
  const int rowFirst = down.first[y0 - picture.y];
  const int rowLast = down.first[y1 - 1 - picture.y] + down.most - 1;
  thread_local std::vector<std::uint16_t> rows;  // kept: every frame needs it again
  rows.resize(static_cast<std::size_t>(rowLast - rowFirst + 1) * stride);
  for (int sy = rowFirst; sy <= rowLast; ++sy) {
    const std::uint8_t* row = pixels + sy * kVgaWidth;
    std::uint16_t* out = &rows[static_cast<std::size_t>(sy - rowFirst) * stride];
    for (int x = x0; x < x1; ++x, out += 3) {
      const int o = x - picture.x;
      const std::uint8_t* in = row + across.first[o];
      const std::uint32_t* w = &across.weight[static_cast<std::size_t>(o) * across.most];
      std::uint32_t r = kHalf, g = kHalf, b = kHalf;
      for (int k = 0; k < across.most; ++k) {
        const std::uint16_t* level = palette.level[in[k]];
        r += w[k] * level[0];
        g += w[k] * level[1];
        b += w[k] * level[2];
      }
      out[0] = static_cast<std::uint16_t>(r >> kWeightBits);
      out[1] = static_cast<std::uint16_t>(g >> kWeightBits);
      out[2] = static_cast<std::uint16_t>(b >> kWeightBits);
    }
  }

  // Then down those rows, and into the terminal's colours.
  const LightTables& light = lightTables();
  const auto valueOf = [&](std::uint32_t level) {
    return palette.average == TermAverage::Light ? light.value[level]
                                                 : static_cast<std::uint8_t>((level + 128) / 257);
  };
  for (int y = y0; y < y1; ++y) {
    const int o = y - picture.y;
    const int first = down.first[o];
    const std::uint32_t* w = &down.weight[static_cast<std::size_t>(o) * down.most];
    const std::uint16_t* in = &rows[static_cast<std::size_t>(first - rowFirst) * stride];
    TermCell* cells = &screen.cells[static_cast<std::size_t>(y / 2) * screen.cols];
    for (int x = x0; x < x1; ++x, in += 3) {
      std::uint32_t r = kHalf, g = kHalf, b = kHalf;
      for (int k = 0; k < down.most; ++k) {
        const std::uint16_t* level = in + k * stride;
        r += w[k] * level[0];
        g += w[k] * level[1];
        b += w[k] * level[2];
      }
      const std::uint8_t red = valueOf(r >> kWeightBits), green = valueOf(g >> kWeightBits),
                         blue = valueOf(b >> kWeightBits);
      const TermColour colour = palette.mode == TermColours::True
                                    ? termRgb(red, green, blue)
                                    : static_cast<TermColour>(termNearest256Kept(red, green, blue));
      (y % 2 ? cells[x].bottom : cells[x].top) = colour;
    }
  }
}
