#include "platform/colours/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "platform/colours/srgb.h"
#include "platform/machine/vga.h"

float dacShown(int level) { return vgaIntensity8(static_cast<std::uint8_t>(level)); }

int dacLevel(float srgb) {
  static const std::array<float, 64> shown = [] {
    std::array<float, 64> s{};
    for (int v = 0; v < 64; ++v) s[v] = dacShown(v);
    return s;
  }();
  const int above = static_cast<int>(std::lower_bound(shown.begin(), shown.end(), srgb) - shown.begin());
  if (above == 0) return 0;
  if (above == 64) return 63;
  return shown[above] - srgb < srgb - shown[above - 1] ? above : above - 1;
}

namespace {

// Passes of k-means on the colours split off, before they are put on the
// DAC's levels; one more after. Four take nearly all that twelve would.
constexpr int kFreePasses = 4;

// The pixels gathered by colour: those in one cell of 2 x 2 x 2 sRGB values
// count as one colour, their mean, weighed by how many they are. The cells
// are half the DAC's steps: coarser ones lose whole levels of a gradient.
struct Gathered {
  std::vector<float> colour;  // three a colour
  std::vector<float> weight;
  int size() const { return static_cast<int>(weight.size()); }
  const float* at(int i) const { return &colour[3 * i]; }
};

Gathered gather(const std::vector<float>& px) {
  constexpr int kBits = 7, kSlots = 1 << 17;  // more slots than pixels
  std::vector<std::uint32_t> keys(kSlots, 0xFFFFFFFF);
  std::vector<int> slot(kSlots);
  Gathered g;
  std::vector<double> sum;
  const int pixels = static_cast<int>(px.size() / 3);
  for (int i = 0; i < pixels; ++i) {
    const float* p = &px[3 * i];
    std::uint32_t key = 0;
    for (int ch = 0; ch < 3; ++ch)
      key = key << kBits | static_cast<std::uint32_t>(std::clamp(static_cast<int>(p[ch] * (1 << kBits) / 256), 0, (1 << kBits) - 1));
    std::uint32_t h = (key * 2654435761u) >> 15;
    while (keys[h] != key && keys[h] != 0xFFFFFFFF) h = (h + 1) & (kSlots - 1);
    if (keys[h] != key) {
      keys[h] = key;
      slot[h] = g.size();
      g.weight.push_back(0);
      sum.insert(sum.end(), {0.0, 0.0, 0.0});
    }
    const int k = slot[h];
    g.weight[k] += 1;
    for (int ch = 0; ch < 3; ++ch) sum[3 * k + ch] += p[ch];
  }
  g.colour.resize(sum.size());
  for (int k = 0; k < g.size(); ++k)
    for (int ch = 0; ch < 3; ++ch) g.colour[3 * k + ch] = static_cast<float>(sum[3 * k + ch] / g.weight[k]);
  return g;
}

// A box of colours (a range of `order`) and the sums that give its squared
// error about its mean.
struct Box {
  int begin, end;
  double weight, sum[3], squares[3];
  double error() const {
    double e = 0;
    for (int ch = 0; ch < 3; ++ch) e += squares[ch] - sum[ch] * sum[ch] / weight;
    return e;
  }
  double spread(int ch) const { return squares[ch] - sum[ch] * sum[ch] / weight; }
};

Box boxOf(const Gathered& g, const std::vector<int>& order, int begin, int end) {
  Box b{begin, end, 0, {}, {}};
  for (int i = begin; i < end; ++i) {
    const float* c = g.at(order[i]);
    const double w = g.weight[order[i]];
    b.weight += w;
    for (int ch = 0; ch < 3; ++ch) {
      b.sum[ch] += w * c[ch];
      b.squares[ch] += w * c[ch] * c[ch];
    }
  }
  return b;
}

// Splits `box` in two across the channel of most variance, where the two
// halves' squared errors add up least. False when it cannot be split.
bool split(const Gathered& g, std::vector<int>& order, const Box& box, Box& low, Box& high) {
  int channels[3] = {0, 1, 2};
  std::sort(channels, channels + 3, [&](int a, int b) { return box.spread(a) > box.spread(b); });
  for (int axis : channels) {
    struct Bin {
      double weight, sum[3];
    };
    std::array<Bin, 64> bins{};
    const auto binOf = [&](int i) { return std::clamp(static_cast<int>(g.at(i)[axis]) >> 2, 0, 63); };
    for (int i = box.begin; i < box.end; ++i) {
      Bin& b = bins[binOf(order[i])];
      const double w = g.weight[order[i]];
      b.weight += w;
      for (int ch = 0; ch < 3; ++ch) b.sum[ch] += w * g.at(order[i])[ch];
    }
    // The squares add up the same for any cut: only the means' terms differ.
    Bin left{};
    double best = -1;
    int cut = -1;
    for (int t = 0; t < 63; ++t) {
      left.weight += bins[t].weight;
      for (int ch = 0; ch < 3; ++ch) left.sum[ch] += bins[t].sum[ch];
      if (left.weight == 0 || left.weight >= box.weight) continue;
      double gain = 0;
      for (int ch = 0; ch < 3; ++ch) {
        const double r = box.sum[ch] - left.sum[ch];
        gain += left.sum[ch] * left.sum[ch] / left.weight + r * r / (box.weight - left.weight);
      }
      if (gain > best) best = gain, cut = t;
    }
    if (cut < 0) continue;
    const auto middle = std::partition(order.begin() + box.begin, order.begin() + box.end,
                                       [&](int i) { return binOf(i) <= cut; });
    const int m = static_cast<int>(middle - order.begin());
    low = boxOf(g, order, box.begin, m);
    high = boxOf(g, order, m, box.end);
    return true;
  }
  return false;
}

float distance2(const float* a, const Colour& b) {
  const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return dr * dr + dg * dg + db * db;
}

float onLevels(float v, bool rounded) { return rounded ? dacShown(dacLevel(v)) : v; }

// Moves each colour but black to the mean of the colours nearest to it; a
// colour nothing takes goes to the colour worst served.
void lloyd(const Gathered& g, std::vector<Colour>& palette, bool rounded) {
  const int count = static_cast<int>(palette.size());
  NearestEntry nearest(palette);
  std::vector<std::array<double, 4>> sum(count);
  std::vector<std::pair<float, int>> worst(g.size());
  for (int i = 0; i < g.size(); ++i) {
    const float* c = g.at(i);
    const int k = nearest(c);
    const double w = g.weight[i];
    for (int ch = 0; ch < 3; ++ch) sum[k][ch] += w * c[ch];
    sum[k][3] += w;
    worst[i] = {distance2(c, palette[k]), i};
  }
  int empty = 0;
  for (int k = 1; k < count; ++k) {
    if (sum[k][3] == 0) {
      ++empty;
      continue;
    }
    for (int ch = 0; ch < 3; ++ch)
      palette[k][ch] = onLevels(static_cast<float>(sum[k][ch] / sum[k][3]), rounded);
  }
  empty = std::min(empty, g.size());
  if (empty == 0) return;
  std::partial_sort(worst.begin(), worst.begin() + empty, worst.end(),
                    [](auto& a, auto& b) { return a.first > b.first; });
  int w = 0;
  for (int k = 1; k < count && w < empty; ++k)
    if (sum[k][3] == 0) {
      const float* c = g.at(worst[w++].second);
      for (int ch = 0; ch < 3; ++ch) palette[k][ch] = onLevels(c[ch], rounded);
    }
}

}  // namespace

std::vector<Colour> choosePalette(const std::vector<float>& px, int count) {
  const Gathered g = gather(px);
  std::vector<int> order(g.size());
  std::iota(order.begin(), order.end(), 0);
  std::vector<Box> boxes = {boxOf(g, order, 0, g.size())};
  std::vector<double> errors = {boxes[0].error()};
  while (static_cast<int>(boxes.size()) < count - 1) {
    const int b = static_cast<int>(std::max_element(errors.begin(), errors.end()) - errors.begin());
    if (errors[b] <= 0) break;
    Box low, high;
    if (!split(g, order, boxes[b], low, high)) {
      errors[b] = 0;
      continue;
    }
    boxes[b] = low;
    errors[b] = low.error();
    boxes.push_back(high);
    errors.push_back(high.error());
  }
  std::vector<Colour> palette = {{0, 0, 0}};
  for (const Box& b : boxes)
    palette.push_back({static_cast<float>(b.sum[0] / b.weight), static_cast<float>(b.sum[1] / b.weight),
                       static_cast<float>(b.sum[2] / b.weight)});
  for (int pass = 0; pass < kFreePasses; ++pass) lloyd(g, palette, false);
  for (auto& c : palette)
    for (float& v : c) v = dacShown(dacLevel(v));
  lloyd(g, palette, true);
  return palette;
}
