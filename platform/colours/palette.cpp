#include "colours/palette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <utility>

#include "base/colour.h"

namespace {

// Passes of k-means on the colours split off, before they are put on the
// DAC's levels; one more after. One takes nearly all that twelve would
// (0.03 dB less than four on the pictures of bench/picture-quality.sh).
constexpr int kFreePasses = 1;
// A colour further than this in CIELAB from its nearest entry gets one of
// its own (a sparkle is a pixel further than 25 from its colour), at most
// this many of them.
constexpr double kCovered = 22;
constexpr int kMostCovered = 32;

// The pixels gathered by colour: those in one cell of 2 x 2 x 2 sRGB values
// count as one colour, their mean, weighed by how many they are. The cells
// are half the DAC's steps: coarser ones lose levels of a smooth gradient.
// A noisy picture, whose pixels are nearly all apart even so, is gathered
// in cells of the DAC's steps instead: it has no such gradient to lose,
// and k-means has a quarter of the colours to sort.
constexpr int kMostGathered = 16000;
constexpr int kSlots = 1 << 17;  // of a gathering's table: more than pixels
struct Gathered {
  std::vector<float> colour;  // three a colour
  std::vector<float> weight;
  std::vector<int> ofPixel;  // each pixel's colour, for the pixels gathered
  int size() const { return static_cast<int>(weight.size()); }
  const float* at(int i) const { return &colour[3 * i]; }
};

// The pixels gathered at 7 bits, coarsely where there are too many.
Gathered gatherPixels(ColourGathering& fine) {
  Gathered g;
  fine.means(g.colour, g.weight);
  g.ofPixel = std::move(fine.cellOfEach());
  if (g.size() > kMostGathered) {
    // Each fine cell lies in one coarse cell, and so does its mean.
    ColourGathering coarse(6, g.size());
    coarse.add(g.colour.data(), g.weight.data(), g.size());
    coarse.means(g.colour, g.weight);
    const std::vector<int>& coarser = coarse.cellOfEach();
    for (int& c : g.ofPixel) c = coarser[c];
  }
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
    const auto binOf = [&](int i) {
      return std::clamp(static_cast<int>(g.at(i)[axis]) >> 2, 0, 63);
    };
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

float onLevels(float v, bool rounded) {
  return rounded ? dacShown(dacLevel(v)) : v;
}

// Moves each colour but black to the mean of the colours nearest to it
// (`entry`: each colour's nearest when the pass starts, and after); a colour
// nothing takes goes to the colour worst served.
void lloyd(const Gathered& g, std::vector<Colour>& palette, std::vector<int>& entry, bool rounded) {
  const int count = static_cast<int>(palette.size());
  const NearestEntry nearest(palette);
  std::vector<std::array<double, 4>> sum(count);
  std::vector<std::pair<float, int>> worst(g.size());
  for (int i = 0; i < g.size(); ++i) {
    const float* c = g.at(i);
    const int k = entry[i] = nearest(c, entry[i]);
    const double w = g.weight[i];
    for (int ch = 0; ch < 3; ++ch) sum[k][ch] += w * c[ch];
    sum[k][3] += w;
    worst[i] = {distance2(c, palette[k]), i};
  }
  for (int k = 1; k < count; ++k)
    if (sum[k][3] > 0)
      for (int ch = 0; ch < 3; ++ch)
        palette[k][ch] = onLevels(static_cast<float>(sum[k][ch] / sum[k][3]), rounded);
  // On the DAC's levels two entries can become one colour: the second is
  // free, as an entry nothing takes.
  std::vector<int> byColour(count);
  std::iota(byColour.begin(), byColour.end(), 0);
  std::sort(byColour.begin(), byColour.end(), [&](int a, int b) {
    return palette[a] < palette[b] || (palette[a] == palette[b] && a < b);
  });
  for (int i = 1; i < count; ++i)
    if (palette[byColour[i]] == palette[byColour[i - 1]]) sum[byColour[i]][3] = 0;
  int empty = 0;
  for (int k = 1; k < count; ++k) empty += sum[k][3] == 0;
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

using Lab = std::array<double, 3>;

Lab labOf(const float* c) {
  return srgbToLab(c[0], c[1], c[2]);
}

double labDistance(const Lab& x, const Lab& y) {
  return std::sqrt((x[0] - y[0]) * (x[0] - y[0]) + (x[1] - y[1]) * (x[1] - y[1]) +
                   (x[2] - y[2]) * (x[2] - y[2]));
}

// A colour of few pixels, far from the rest, gets no entry near it from the
// splits or k-means, and whatever the dithering does its pixels show as
// sparkles of another colour. Each such colour takes an entry of its own:
// the two entries cheapest to merge (the least squared error added) become
// one, and the entry freed goes to it.
// Leaves `entry` the nearest of each colour when it changes nothing, and
// says whether it did.
bool coverFarColours(const Gathered& g, const NearestEntry& nearest, std::vector<Colour>& palette,
                     std::vector<int>& entry, int count) {
  std::vector<double> weight(palette.size());
  std::vector<Lab> lab;
  for (const Colour& c : palette) lab.push_back(labOf(c.data()));
  std::vector<std::pair<float, int>> far;
  for (int i = 0; i < g.size(); ++i) {
    const int k = entry[i] = nearest(g.at(i), entry[i]);
    weight[k] += g.weight[i];
    // A step of one in sRGB is at most 1.3 in CIELAB: only a colour this far can be too far.
    if (distance2(g.at(i), palette[k]) <= kCovered * kCovered / (1.3 * 1.3)) continue;
    const Lab own = labOf(g.at(i));
    if (labDistance(own, lab[k]) > kCovered &&
        std::none_of(lab.begin(), lab.end(),
                     [&](const Lab& p) { return labDistance(own, p) <= kCovered; }))
      far.push_back({g.weight[i], i});
  }
  if (far.empty()) return false;
  std::sort(far.begin(), far.end(), [](auto& a, auto& b) { return a.first > b.first; });
  std::vector<int> added;
  for (int n = 0; n < static_cast<int>(far.size()) && n < kMostCovered; ++n) {
    const float* c = g.at(far[n].second);
    const Lab own = labOf(c);
    if (std::any_of(added.begin(), added.end(),
                    [&](int k) { return labDistance(own, lab[k]) <= kCovered; }))
      continue;
    const Colour shown = {onLevels(c[0], true), onLevels(c[1], true), onLevels(c[2], true)};
    int entry = static_cast<int>(palette.size());
    if (entry < count) {
      palette.push_back(shown);
      lab.push_back(labOf(shown.data()));
      weight.push_back(far[n].first);
    } else {
      double cheapest = 1e300;
      int from = -1, into = -1;
      std::vector<bool> kept(entry, false);  // black, and the colours covered so far
      kept[0] = true;
      for (int k : added) kept[k] = true;
      for (int a = 1; a < entry; ++a)
        for (int b = a + 1; b < entry; ++b) {
          if (kept[a] || kept[b]) continue;
          const double wa = weight[a], wb = weight[b];
          const double cost =
              wa + wb > 0 ? wa * wb / (wa + wb) * distance2(palette[a].data(), palette[b]) : 0;
          if (cost < cheapest) cheapest = cost, from = wa < wb ? a : b, into = wa < wb ? b : a;
        }
      if (from < 0) break;
      const double total = weight[from] + weight[into];
      if (total > 0)
        for (int ch = 0; ch < 3; ++ch)
          palette[into][ch] = onLevels(
              static_cast<float>(
                  (weight[from] * palette[from][ch] + weight[into] * palette[into][ch]) / total),
              true);
      weight[into] = total;
      lab[into] = labOf(palette[into].data());
      entry = from;
      palette[entry] = shown;
      lab[entry] = labOf(shown.data());
      weight[entry] = far[n].first;
    }
    added.push_back(entry);
  }
  return true;
}

}  // namespace

ColourGathering::ColourGathering(int bits, int expected) : bits_(bits), slots_(kSlots) {
  sums_.reserve(static_cast<std::size_t>(std::min(expected, kSlots / 2)));
  cell_.reserve(static_cast<std::size_t>(expected));
}

void ColourGathering::add(const float* colours, const float* weight, int count) {
  const int bits = bits_;
  for (int i = 0; i < count; ++i) {
    const float* p = &colours[3 * i];
    std::uint32_t key = 0;
    for (int ch = 0; ch < 3; ++ch)
      key = key << bits |
            static_cast<std::uint32_t>(std::clamp(static_cast<int>(p[ch]), 0, 255) >> (8 - bits));
    if (key != lastKey_) {  // neighbours are often of one cell: no search for them
      std::uint32_t h = (key * 2654435761u) >> 15;
      while (slots_[h].key != key && slots_[h].key != Slot{}.key) h = (h + 1) & (kSlots - 1);
      if (slots_[h].key != key) {
        slots_[h] = {key, static_cast<int>(sums_.size())};
        sums_.push_back({});
      }
      lastKey_ = key;
      last_ = slots_[h].colour;
    }
    cell_.push_back(last_);
    Sum& sum = sums_[last_];
    const double w = weight ? weight[i] : 1.0;
    sum.weight += w;
    for (int ch = 0; ch < 3; ++ch) sum.channel[ch] += w * p[ch];
  }
}

void ColourGathering::means(std::vector<float>& colour, std::vector<float>& weight) const {
  colour.resize(3 * sums_.size());
  weight.resize(sums_.size());
  for (std::size_t k = 0; k < sums_.size(); ++k) {
    weight[k] = static_cast<float>(sums_[k].weight);
    for (int ch = 0; ch < 3; ++ch)
      colour[3 * k + ch] = static_cast<float>(sums_[k].channel[ch] / sums_[k].weight);
  }
}

ChosenPalette choosePalette(ColourGathering&& pixels, int count) {
  const Gathered g = gatherPixels(pixels);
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
  std::vector<int> entry(g.size());
  for (const Box& b : boxes) {
    for (int i = b.begin; i < b.end; ++i) entry[order[i]] = static_cast<int>(palette.size());
    palette.push_back({static_cast<float>(b.sum[0] / b.weight),
                       static_cast<float>(b.sum[1] / b.weight),
                       static_cast<float>(b.sum[2] / b.weight)});
  }
  for (int pass = 0; pass < kFreePasses; ++pass) lloyd(g, palette, entry, false);
  for (auto& c : palette)
    for (float& v : c) v = dacShown(dacLevel(v));
  lloyd(g, palette, entry, true);
  NearestEntry nearest(palette);
  if (coverFarColours(g, nearest, palette, entry, count)) {
    nearest = NearestEntry(palette);
    for (int i = 0; i < g.size(); ++i) entry[i] = nearest(g.at(i), entry[i]);
  }
  ChosenPalette chosen{std::move(nearest), std::vector<std::uint8_t>(g.ofPixel.size())};
  for (std::size_t i = 0; i < g.ofPixel.size(); ++i)
    chosen.nearest[i] = static_cast<std::uint8_t>(entry[g.ofPixel[i]]);
  return chosen;
}
