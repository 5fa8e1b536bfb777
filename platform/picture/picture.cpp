// The picture converter: a decoded picture (picture_file.h) fitted to the
// screen and reduced to 256 colours (libimagequant).
#include "platform/picture/picture.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/hosts/monitor.h"
#include "platform/machine/vga.h"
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

// The byte whose light is `linear`, rounded in the bytes' own gamma: the
// count of the points where the rounding steps up that lie below it.
std::uint8_t toSrgb(float linear) {
  static const std::array<float, 255> steps = [] {
    std::array<float, 255> t{};
    for (int v = 0; v < 255; ++v) {
      const double c = (v + 0.5) / 255;
      t[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return static_cast<std::uint8_t>(std::upper_bound(steps.begin(), steps.end(), linear) -
                                   steps.begin());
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

// The palette in linear light, and for each cell of a grid over colour space
// the entries that can be the nearest to a colour inside it, found when a
// colour first falls there and kept in order of their distance from the
// cell: the search stops at the first that cannot be nearer than the best so
// far, so a few entries are looked at for each pixel instead of 256. The
// cells are narrower in the dark, where the colours lie closer together in
// linear light, and the outer ones reach past black and white as far as the
// dithering lets the carried error take a colour.
constexpr float kDarkest = -0.1f, kBrightest = 1.1f;  // the dithering clamps to these

struct Candidate {
  float colour[3];
  float fromCell;  // squared distance of the colour from the cell: no pixel in it is nearer
  int entry;
};

struct NearestColours {
  static constexpr int kSide = 16;
  std::vector<std::array<float, 3>> colour;
  std::vector<int> first = std::vector<int>(kSide * kSide * kSide, -1);  // -1: not yet found
  std::vector<std::uint16_t> length = std::vector<std::uint16_t>(kSide * kSide * kSide);
  std::vector<Candidate> candidates;
};

float cellEdge(int i) {
  if (i == 0) return kDarkest;
  if (i == NearestColours::kSide) return kBrightest;
  const float t = static_cast<float>(i) / NearestColours::kSide;
  return t * t;
}

int cellOf(float v) {
  const int i = static_cast<int>(std::sqrt(std::max(v, 0.0f)) * NearestColours::kSide);
  return std::min(i, NearestColours::kSide - 1);
}

// Every entry that may be nearest to some colour in the cell: those no
// farther from the cell than the entry whose farthest corner of the cell is
// nearest is from that corner.
void findCandidates(NearestColours& n, int cell, const int at[3]) {
  float lo[3], hi[3];
  for (int ch = 0; ch < 3; ++ch) lo[ch] = cellEdge(at[ch]), hi[ch] = cellEdge(at[ch] + 1);
  const int count = static_cast<int>(n.colour.size());
  const std::size_t start = n.candidates.size();
  float bound = 1e30f;
  for (int k = 0; k < count; ++k) {
    Candidate c{{n.colour[k][0], n.colour[k][1], n.colour[k][2]}, 0, k};
    float farthest = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const float outside = std::max({lo[ch] - c.colour[ch], 0.0f, c.colour[ch] - hi[ch]});
      const float corner = std::max(c.colour[ch] - lo[ch], hi[ch] - c.colour[ch]);
      c.fromCell += outside * outside;
      farthest += corner * corner;
    }
    bound = std::min(bound, farthest);
    n.candidates.push_back(c);
  }
  bound *= 1.0001f;  // rounding must not drop the nearest
  const auto begin = n.candidates.begin() + static_cast<long>(start);
  const auto end = std::remove_if(begin, n.candidates.end(),
                                  [bound](const Candidate& c) { return c.fromCell > bound; });
  n.candidates.erase(end, n.candidates.end());
  std::stable_sort(begin, n.candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.fromCell < b.fromCell; });
  n.first[cell] = static_cast<int>(start);
  n.length[cell] = static_cast<std::uint16_t>(n.candidates.size() - start);
}

NearestColours nearestColours(const std::vector<std::array<float, 3>>& colours) {
  NearestColours n;
  n.colour = colours;
  return n;
}

// The entry nearest to `c` (linear red, green, blue).
int nearestColour(NearestColours& n, const float* c) {
  const int at[3] = {cellOf(c[0]), cellOf(c[1]), cellOf(c[2])};
  const int cell = (at[0] * NearestColours::kSide + at[1]) * NearestColours::kSide + at[2];
  if (n.first[cell] < 0) findCandidates(n, cell, at);
  const Candidate* k = &n.candidates[n.first[cell]];
  const Candidate* const end = k + n.length[cell];
  int best = k->entry;
  float bestDistance = 1e30f;
  for (; k != end && k->fromCell < bestDistance; ++k) {
    const float dr = c[0] - k->colour[0], dg = c[1] - k->colour[1], db = c[2] - k->colour[2];
    const float d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) bestDistance = d, best = k->entry;
  }
  return best;
}

// The quantiser chooses its colours in a space of its own gamma, where the
// bright tones count for less than the light they carry; a few passes of
// k-means in linear light move each colour but black to the mean of the
// screen's pixels nearest to it, which is what the error in linear light
// asks of it. A colour no pixel is nearest to stays where it is.
void refineInLinearLight(const std::vector<float>& screen,
                         std::vector<std::array<float, 3>>& colours, int passes) {
  const int count = static_cast<int>(colours.size());
  std::vector<std::array<double, 3>> sum(count);
  std::vector<int> members(count);
  for (int pass = 0; pass < passes; ++pass) {
    NearestColours nearest = nearestColours(colours);
    std::fill(sum.begin(), sum.end(), std::array<double, 3>{});
    std::fill(members.begin(), members.end(), 0);
    for (int i = 0; i < kWidth * kHeight; ++i) {
      const float* c = &screen[3 * i];
      const int k = nearestColour(nearest, c);
      for (int ch = 0; ch < 3; ++ch) sum[k][ch] += c[ch];
      ++members[k];
    }
    for (int k = 1; k < count; ++k)  // black stays black
      if (members[k] > 0)
        for (int ch = 0; ch < 3; ++ch) colours[k][ch] = static_cast<float>(sum[k][ch] / members[k]);
  }
}

// The DAC's six-bit level whose light, as the screen shows it, is nearest to
// `linear`: rounding in linear light, not in the gamma of the bytes.
std::uint8_t nearestSixBitLevel(float linear) {
  static const std::array<float, 64> levels = [] {
    std::array<float, 64> l{};
    for (int v = 0; v < 64; ++v) l[v] = linearTable()[vgaIntensity8(static_cast<std::uint8_t>(v))];
    return l;
  }();
  const int above =
      static_cast<int>(std::lower_bound(levels.begin(), levels.end(), linear) - levels.begin());
  if (above == 0) return 0;
  if (above == 64) return 63;
  return static_cast<std::uint8_t>(levels[above] - linear < linear - levels[above - 1] ? above
                                                                                       : above - 1);
}

// Floyd-Steinberg in linear light, serpentine: each pixel takes the palette
// colour nearest to it plus the error carried so far, and passes what is
// left on to its neighbours, so that every small area keeps its light. The
// colours are those the screen shows: six bits widened as the DAC does.
void ditherLinear(const std::vector<float>& screen, const std::uint8_t* palette, int count,
                  std::uint8_t* pixels) {
  const auto& lin = linearTable();
  std::vector<std::array<float, 3>> shown(count);
  for (int k = 0; k < count; ++k)
    for (int ch = 0; ch < 3; ++ch) shown[k][ch] = lin[vgaIntensity8(palette[3 * k + ch])];
  NearestColours nearest = nearestColours(shown);
  // Errors of this row and the next, with a pixel of margin on each side.
  std::vector<float> here(3 * (kWidth + 2), 0.0f), below(3 * (kWidth + 2), 0.0f);
  for (int y = 0; y < kHeight; ++y) {
    const bool leftward = y & 1;
    const int step = leftward ? -1 : 1;
    for (int i = 0; i < kWidth; ++i) {
      const int x = leftward ? kWidth - 1 - i : i;
      const float* want = &screen[3 * (y * kWidth + x)];
      float* carried = &here[3 * (x + 1)];
      float c[3];
      for (int ch = 0; ch < 3; ++ch)
        c[ch] = std::clamp(want[ch] + carried[ch], kDarkest, kBrightest);  // no runaway error
      const int best = nearestColour(nearest, c);
      pixels[y * kWidth + x] = static_cast<std::uint8_t>(best);
      for (int ch = 0; ch < 3; ++ch) {
        const float e = c[ch] - shown[best][ch];
        here[3 * (x + 1 + step) + ch] += e * (7.0f / 16);
        below[3 * (x + 1 - step) + ch] += e * (3.0f / 16);
        below[3 * (x + 1) + ch] += e * (5.0f / 16);
        below[3 * (x + 1 + step) + ch] += e * (1.0f / 16);
      }
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), 0.0f);
  }
}

struct LiqDeleter {
  void operator()(liq_attr* a) const { liq_attr_destroy(a); }
  void operator()(liq_image* i) const { liq_image_destroy(i); }
  void operator()(liq_result* r) const { liq_result_destroy(r); }
};

// Passes of k-means after the quantiser: three take most of what more would.
constexpr int kRefinePasses = 3;

// 256 colours chosen for the screen by the quantiser with black fixed, black
// then moved to entry 0; the others refined in linear light and rounded to
// the DAC's six bits there, and the picture dithered with them.
void reduceColours(const std::vector<float>& screen, ScreenPicture& out) {
  std::vector<std::uint8_t> rgba(4 * kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = toSrgb(screen[3 * i + c]);
    rgba[4 * i + 3] = 255;
  }
  std::fill(std::begin(out.palette), std::end(out.palette), 0);
  out.exactColours = false;
  std::unique_ptr<liq_attr, LiqDeleter> attr(liq_attr_create());
  liq_set_max_colors(attr.get(), 256);
  // At six bits the quantiser has fewer colours to sort; its choice is refined below anyway.
  liq_set_min_posterization(attr.get(), 2);
  std::unique_ptr<liq_image, LiqDeleter> image(
      liq_image_create_rgba(attr.get(), rgba.data(), kWidth, kHeight, 0));
  liq_image_add_fixed_color(image.get(), liq_color{0, 0, 0, 255});
  liq_result* raw = nullptr;
  // Black first; alone, should the quantiser fail (only for want of memory).
  std::vector<std::array<float, 3>> colours = {{0, 0, 0}};
  std::unique_ptr<liq_result, LiqDeleter> result;
  if (liq_image_quantize(image.get(), attr.get(), &raw) == LIQ_OK && raw) {
    result.reset(raw);
    const auto& lin = linearTable();
    const liq_palette* pal = liq_get_palette(result.get());
    for (unsigned k = 0; k < pal->count && colours.size() < 256; ++k) {
      const liq_color c = pal->entries[k];
      if (c.r == 0 && c.g == 0 && c.b == 0) continue;
      colours.push_back({lin[c.r], lin[c.g], lin[c.b]});
    }
  }
  refineInLinearLight(screen, colours, kRefinePasses);
  const int count = static_cast<int>(colours.size());
  for (int k = 1; k < count; ++k)
    for (int ch = 0; ch < 3; ++ch) out.palette[3 * k + ch] = nearestSixBitLevel(colours[k][ch]);
  ditherLinear(screen, out.palette, count, out.pixels.data());
}

void convert(const Pixels& src, const PictureSettings& settings, ScreenPicture& out) {
  const Placement p = place(src.width, src.height, settings);
  std::vector<std::uint32_t> colours;
  if (fewColours(src, colours))
    keepColours(src, p, colours, out);
  else
    reduceColours(scaleByArea(src, p), out);
}

}  // namespace

void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out) {
  convert({rgba, width, height, 4L * width, 4}, settings, out);
}

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  DecodedPicture decoded;
  if (!decodePictureFile(path, decoded, error)) return false;
  if (decoded.screen) {
    out = std::move(*decoded.screen);  // already the screen: shown as the loader shows it
    return true;
  }
  convert({decoded.rgba.data(), decoded.width, decoded.height, 4L * decoded.width, 4}, settings,
          out);
  return true;
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture) {
  return pcxEncode(picture.pixels.data(), picture.palette);
}
