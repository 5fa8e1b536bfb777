// The terminal host's picture: the screen sampled into half-block cells, the
// DAC's colours matched to the terminal's, and the escapes for the cells that changed.
#include "hosts/terminal/cells.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>

#include "base/colour.h"

namespace {

constexpr TermColour kNoColour = 0xFFFFFFFF;   // neither 0xRRGGBB nor an index: "not set yet"
constexpr char kUpperHalf[] = "\xE2\x96\x80";  // U+2580, in UTF-8

std::uint32_t rgb(int red, int green, int blue) {
  return static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
}

void appendNumber(std::string& out, unsigned value) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// Writes `value` (below 1000) in decimal at `p`; returns where it ends.
char* putNumber(char* p, unsigned value) {
  if (value >= 100) *p++ = static_cast<char>('0' + value / 100);
  if (value >= 10) *p++ = static_cast<char>('0' + value / 10 % 10);
  *p++ = static_cast<char>('0' + value % 10);
  return p;
}

// "38;2;r;g;b" (foreground) or "48;5;n" (background), without ESC [ and m, at
// `p` (at most 16 bytes); returns where it ends.
char* putColour(char* p, bool foreground, TermColour colour, TermColours mode) {
  *p++ = foreground ? '3' : '4';
  *p++ = '8';
  *p++ = ';';
  if (mode == TermColours::True) {
    *p++ = '2';
    *p++ = ';';
    p = putNumber(p, colour >> 16 & 0xFF);
    *p++ = ';';
    p = putNumber(p, colour >> 8 & 0xFF);
    *p++ = ';';
    p = putNumber(p, colour & 0xFF);
  } else {
    *p++ = '5';
    *p++ = ';';
    p = putNumber(p, colour & 0xFF);
  }
  return p;
}

// ---- Colour spaces -----------------------------------------------------------

double lightOf(int value) {  // an sRGB value 0..255 as light, 0..1
  return srgbToLinear(value);
}

struct Oklab {
  float l, a, b;
};

// How the 256-colour match weighs a squared distance in Oklab (where 1 spans
// black to white) against one in sRGB values (0..255). Measured on the
// shipped picture in 160 x 50 cells: Oklab alone matches best by eye (mean
// CIEDE2000 7.2) but strays furthest in value (19.8 dB PSNR), RGB alone the
// other way round (8.5, 20.8 dB); this weight gives 7.4 and 20.7 dB, and keeps
// the other pictures measured above 20.5 dB too.
constexpr float kOklabWeight = 6 * 255.0f * 255.0f;

Oklab oklabOf(std::uint32_t colour) {
  const std::array<float, 256>& light = linearOfByte();
  const float r = light[colour >> 16 & 0xFF], g = light[colour >> 8 & 0xFF],
              b = light[colour & 0xFF];
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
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

// The DAC level (0..63) whose colour is nearest an 8-bit value.
const std::array<std::uint8_t, 256>& dacLevelOf() {
  static const auto table = [] {
    std::array<std::uint8_t, 256> t{};
    int q = 0;
    for (int x = 0; x < 256; ++x) {
      while (q < 63 && 2 * x > dacTo8(static_cast<std::uint8_t>(q)) +
                                   dacTo8(static_cast<std::uint8_t>(q + 1)))
        ++q;
      t[x] = static_cast<std::uint8_t>(q);
    }
    return t;
  }();
  return table;
}

// The xterm colour nearest each colour the DAC can hold (six bits a channel),
// looked up the first time it is asked for and kept: the search looks at all
// 240 colours, and a frame of means holds thousands of colours, most of them
// seen before. Zero is "not looked up yet" (the first sixteen are never the
// answer). Relaxed atomics: two threads that race write the same value.
std::atomic<std::uint8_t> nearestOfDac[1 << 18];

int nearestForDac(int red6, int green6, int blue6) {
  std::atomic<std::uint8_t>& slot = nearestOfDac[red6 << 12 | green6 << 6 | blue6];
  int index = slot.load(std::memory_order_relaxed);
  if (index == 0) {
    index = termNearest256(dacTo8(static_cast<std::uint8_t>(red6)),
                           dacTo8(static_cast<std::uint8_t>(green6)),
                           dacTo8(static_cast<std::uint8_t>(blue6)));
    slot.store(static_cast<std::uint8_t>(index), std::memory_order_relaxed);
  }
  return index;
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

std::uint32_t termXtermRgb(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return rgb(grey, grey, grey);
  }
  const int cube = index - 16;
  const auto level = [](int v) { return v ? 55 + 40 * v : 0; };
  return rgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
}

int termNearest256(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  struct Entry {
    Oklab lab;
    int red, green, blue;
  };
  static const auto entries = [] {
    std::array<Entry, 256> t{};
    for (int i = 16; i < 256; ++i) {
      const std::uint32_t c = termXtermRgb(i);
      t[i] = {oklabOf(c), static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF),
              static_cast<int>(c & 0xFF)};
    }
    return t;
  }();
  const Oklab c = oklabOf(rgb(red, green, blue));
  int best = 16;
  float bestDistance = 0;
  for (int i = 16; i < 256; ++i) {
    const Entry& e = entries[i];
    const float dl = e.lab.l - c.l, da = e.lab.a - c.a, db = e.lab.b - c.b;
    const float dr = static_cast<float>(e.red - red), dg = static_cast<float>(e.green - green),
                bb = static_cast<float>(e.blue - blue);
    const float distance =
        kOklabWeight * (dl * dl + da * da + db * db) + dr * dr + dg * dg + bb * bb;
    if (i == 16 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int termNearest256Kept(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const auto& dacLevel = dacLevelOf();
  return nearestForDac(dacLevel[red], dacLevel[green], dacLevel[blue]);
}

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

TermColour termBlack(TermColours mode) {
  return mode == TermColours::True ? 0 : static_cast<TermColour>(termNearest256(0, 0, 0));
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
  const auto& dacLevel = dacLevelOf();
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
                                    ? rgb(red, green, blue)
                                    : static_cast<TermColour>(nearestForDac(
                                          dacLevel[red], dacLevel[green], dacLevel[blue]));
      (y % 2 ? cells[x].bottom : cells[x].top) = colour;
    }
  }
}

void termEncodeScreen(const TermScreen& shown, const TermScreen& next, TermColours mode,
                      std::string& out) {
  const bool everything =
      shown.cols != next.cols || shown.rows != next.rows || shown.cells.size() != next.cells.size();
  TermColour fg = kNoColour, bg = kNoColour;  // what the terminal draws with now
  int row = -1, col = -1;                     // where the next character goes; -1: not known
  for (int r = 0; r < next.rows; ++r) {
    for (int c = 0; c < next.cols; ++c) {
      const std::size_t i = static_cast<std::size_t>(r) * next.cols + c;
      const TermCell cell = next.cells[i];
      if (!everything && shown.cells[i] == cell) continue;

      if (r == row && c == col) {
        // already there
      } else if (r == row && c > col && col >= 0) {
        out += "\x1b[";
        if (c - col > 1) appendNumber(out, c - col);
        out += 'C';
      } else if (r == row + 1 && c == 0 && row >= 0) {
        out += "\r\n";
      } else {
        out += "\x1b[";
        appendNumber(out, r + 1);
        if (c > 0) {
          out += ';';
          appendNumber(out, c + 1);
        }
        out += 'H';
      }

      // A cell of one colour is a space on that background: no foreground needed.
      const bool solid = cell.top == cell.bottom;
      const bool setFg = !solid && fg != cell.top;
      const bool setBg = bg != cell.bottom;
      // Built in place and appended once: most cells of a frame of means
      // change both colours.
      char text[2 + 16 + 1 + 16 + 1 + 3];
      char* p = text;
      if (setFg || setBg) {
        *p++ = '\x1b';
        *p++ = '[';
        if (setFg) p = putColour(p, true, cell.top, mode);
        if (setFg && setBg) *p++ = ';';
        if (setBg) p = putColour(p, false, cell.bottom, mode);
        *p++ = 'm';
        if (setFg) fg = cell.top;
        bg = cell.bottom;
      }
      if (solid) {
        *p++ = ' ';
      } else {
        std::memcpy(p, kUpperHalf, 3);
        p += 3;
      }
      out.append(text, p);
      row = r;
      col = c + 1;
    }
  }
}
