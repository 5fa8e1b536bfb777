// The converter's colours: a picture of few colours kept as it is, any
// other reduced to 256 (libimagequant), refined in linear light and
// dithered there.
#include "colours.h"

#include <libimagequant.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>

#include "base/colour.h"
#include "machine/vga.h"

namespace {

constexpr int kWidth = kVgaWidth, kHeight = kVgaHeight;

std::uint8_t sixBits(std::uint32_t eight) {
  return static_cast<std::uint8_t>((eight * 63 + 127) / 255);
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
    for (int v = 0; v < 64; ++v) l[v] = pictureLinearTable()[dacTo8(static_cast<std::uint8_t>(v))];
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
  const auto& lin = pictureLinearTable();
  std::vector<std::array<float, 3>> shown(count);
  for (int k = 0; k < count; ++k)
    for (int ch = 0; ch < 3; ++ch) shown[k][ch] = lin[dacTo8(palette[3 * k + ch])];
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

}  // namespace

const std::array<float, 256>& pictureLinearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<float>(srgbByteToLinear(v));
    return t;
  }();
  return table;
}

// The byte whose light is `linear`, rounded in the bytes' own gamma: the
// count of the points where the rounding steps up that lie below it.
std::uint8_t pictureToSrgb(float linear) {
  static const std::array<float, 255> steps = [] {
    std::array<float, 255> t{};
    for (int v = 0; v < 255; ++v) t[v] = static_cast<float>(srgbToLinear((v + 0.5) / 255));
    return t;
  }();
  return static_cast<std::uint8_t>(std::upper_bound(steps.begin(), steps.end(), linear) -
                                   steps.begin());
}

// The picture's colours other than black, in order of first appearance, when
// there are at most 255 of them (entry 0 is black); false otherwise.
bool pictureFewColours(const PicturePixels& src, std::vector<std::uint32_t>& colours) {
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, 1024> slots;
  slots.fill(kEmpty);
  colours.clear();
  std::uint32_t last = 0;  // runs of one colour are common: skip them cheaply
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint32_t c = pictureColourAt(src, x, y);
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

// A picture of few colours keeps them: each pixel takes the colour of the
// picture pixel nearest its centre.
void pictureKeepColours(const PicturePixels& src, const PicturePlacement& p,
                        const std::vector<std::uint32_t>& colours, ScreenPicture& out) {
  std::fill(out.pixels.begin(), out.pixels.end(), 0);
  std::fill(std::begin(out.palette), std::end(out.palette), 0);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    out.palette[3 * (k + 1)] = sixBits(colours[k] >> 16);
    out.palette[3 * (k + 1) + 1] = sixBits(colours[k] >> 8 & 0xFF);
    out.palette[3 * (k + 1) + 2] = sixBits(colours[k] & 0xFF);
  }
  std::vector<int> columns(p.dw);
  for (int x = 0; x < p.dw; ++x)
    columns[x] =
        std::clamp(static_cast<int>(std::floor(p.sx + (x + 0.5) * p.sw / p.dw)), 0, src.width - 1);
  for (int y = 0; y < p.dh; ++y) {
    const int row =
        std::clamp(static_cast<int>(std::floor(p.sy + (y + 0.5) * p.sh / p.dh)), 0, src.height - 1);
    for (int x = 0; x < p.dw; ++x) {
      const std::uint32_t c = pictureColourAt(src, columns[x], row);
      std::uint8_t index = 0;
      if (c != 0)
        index = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), c) -
                                          colours.begin() + 1);
      out.pixels[(p.dy + y) * kWidth + p.dx + x] = index;
    }
  }
  out.exactColours = true;
}

// 256 colours chosen for the screen by the quantiser with black fixed, black
// then moved to entry 0; the others refined in linear light and rounded to
// the DAC's six bits there, and the picture dithered with them.
void pictureReduceColours(const std::vector<float>& screen, ScreenPicture& out) {
  std::vector<std::uint8_t> rgba(4 * kWidth * kHeight);
  for (int i = 0; i < kWidth * kHeight; ++i) {
    for (int c = 0; c < 3; ++c) rgba[4 * i + c] = pictureToSrgb(screen[3 * i + c]);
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
    const auto& lin = pictureLinearTable();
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
