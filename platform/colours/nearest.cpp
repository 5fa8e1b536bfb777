#include "colours/nearest.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The listed entries of one entry: the nearest others, nearest first, and
// the distance of the first one left out (the last of those one more holds).
// An entry as far as one held goes after it.
struct Kept {
  static constexpr int kHeld = 17;
  float distance[kHeld];
  int entry[kHeld];
  int count = 0;

  void offer(float d, int e) {
    if (count == kHeld && !(d < distance[kHeld - 1])) return;
    int k = count < kHeld ? count++ : kHeld - 1;
    for (; k > 0 && d < distance[k - 1]; --k)
      distance[k] = distance[k - 1], entry[k] = entry[k - 1];
    distance[k] = d, entry[k] = e;
  }
};

}  // namespace

NearestEntry::NearestEntry(const std::vector<Colour>& palette)
    : palette_(palette), lists_(palette.size()), sure_(palette.size(), 1e30f) {
  const int count = size();
  all_.resize((count + 3) / 4);
  for (int k = 0; k < 4 * static_cast<int>(all_.size()); ++k) {
    const int e = k < count ? k : 0;
    Group& g = all_[k / 4];
    g.red[k % 4] = palette_[e][0];
    g.green[k % 4] = palette_[e][1];
    g.blue[k % 4] = palette_[e][2];
    g.entry[k % 4] = e;
  }
  // Only the others that can be held are offered: the distances are
  // counted by their rough size (a squared distance's bits, as a
  // non-negative float's, rise with it: an eighth of an octave a step), and
  // those up to the size at which 17 are reached are offered, in the
  // entries' order, which holds the same ones as offering all.
  constexpr int kSizes = 192, kFirstSize = 1000;  // from about 1/4 to 2^22
  std::vector<float> distance(4 * all_.size());
  std::vector<int> size(4 * all_.size());
  int many[kSizes];
  for (int a = 0; a < count; ++a) {
    const float r = palette_[a][0], g = palette_[a][1], b = palette_[a][2];
    for (std::size_t q = 0; q < all_.size(); ++q) {
      const Four dr = r - all_[q].red, dg = g - all_[q].green, db = b - all_[q].blue;
      const Four d = dr * dr + dg * dg + db * db;
      std::memcpy(&distance[4 * q], &d, sizeof d);
    }
    std::fill(many, many + kSizes, 0);
    for (int e = 0; e < count; ++e) {
      std::uint32_t bits;
      std::memcpy(&bits, &distance[e], sizeof bits);
      size[e] = std::clamp(static_cast<int>(bits >> 20) - kFirstSize, 0, kSizes - 1);
      many[size[e]] += e != a;
    }
    int largest = 0;
    for (int n = many[0]; n < Kept::kHeld && largest < kSizes - 1;) n += many[++largest];
    Kept kept;
    for (int e = 0; e < count; ++e)
      if (e != a && size[e] <= largest) kept.offer(distance[e], e);
    // With 17 held, the last is the first left out; with fewer, none is.
    int listed = kept.count;
    if (kept.count == Kept::kHeld) {
      sure_[a] = kept.distance[Kept::kHeld - 1] / 4;
      listed = kListed;
    }
    for (int k = 0; k < kListed; ++k) {
      const int e = k < listed ? kept.entry[k] : a;  // a short palette: itself again
      Group& g = lists_[a][k / 4];
      g.red[k % 4] = palette_[e][0];
      g.green[k % 4] = palette_[e][1];
      g.blue[k % 4] = palette_[e][2];
      g.entry[k % 4] = e;
    }
  }
}

NearestEntry::Nearest NearestEntry::nearestOf(const Group* groups, int count, float r, float g,
                                              float b) {
  Four bestDistance = {1e30f, 1e30f, 1e30f, 1e30f};
  FourInts bestEntry = {0, 0, 0, 0};
  for (int q = 0; q < count; ++q) {
    const Four dr = r - groups[q].red, dg = g - groups[q].green, db = b - groups[q].blue;
    const Four d = dr * dr + dg * dg + db * db;
    const FourInts nearer = d < bestDistance;  // all ones where nearer: no branch
    FourInts keptDistance, newDistance;
    std::memcpy(&keptDistance, &bestDistance, sizeof bestDistance);
    std::memcpy(&newDistance, &d, sizeof d);
    keptDistance = (newDistance & nearer) | (keptDistance & ~nearer);
    std::memcpy(&bestDistance, &keptDistance, sizeof bestDistance);
    bestEntry = (groups[q].entry & nearer) | (bestEntry & ~nearer);
  }
  Nearest n{bestDistance[0], bestEntry[0]};
  for (int k = 1; k < 4; ++k)
    if (bestDistance[k] < n.distance) n = {bestDistance[k], bestEntry[k]};
  return n;
}

int NearestEntry::operator()(const float* c, int near) const {
  const float r = c[0], g = c[1], b = c[2];
  // From `near` to the nearest of its list, while that is nearer, until the
  // colour lies near enough to the entry to be sure.
  for (int step = 0; step < kSteps; ++step) {
    const float fromNear = distance2(c, palette_[near]);
    const Nearest n = nearestOf(lists_[near].data(), kListed / 4, r, g, b);
    const int best = n.distance < fromNear ? n.entry : near;
    // An entry left out is at least twice this far from `near`, so at least
    // this far from `c`: no nearer than `near` itself.
    if (fromNear <= sure_[near]) return best;
    if (best == near) break;
    near = best;
  }
  return nearestOf(all_.data(), static_cast<int>(all_.size()), r, g, b).entry;
}
