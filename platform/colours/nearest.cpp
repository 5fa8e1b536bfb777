#include "platform/colours/nearest.h"

#include <algorithm>
#include <cstring>
#include <utility>

NearestEntry::NearestEntry(const std::vector<Colour>& palette)
    : palette_(palette), lists_(palette.size()), sure_(palette.size(), 1e30f) {
  const int count = size();
  const int listed = std::min(kListed, count - 1);
  for (const Colour& c : palette_) {
    red_.push_back(c[0]);
    green_.push_back(c[1]);
    blue_.push_back(c[2]);
  }
  std::vector<float> d(count), sorted(count);
  std::vector<int> nearest;
  for (int a = 0; a < count; ++a) {
    for (int b = 0; b < count; ++b) {
      const float dr = red_[a] - red_[b], dg = green_[a] - green_[b], db = blue_[a] - blue_[b];
      d[b] = dr * dr + dg * dg + db * db;
    }
    d[a] = -1;  // itself: first, and left out below
    // The distance of the first entry left out, and the list: those nearer,
    // then as many as it takes of those as near.
    float firstOut = 1e30f;
    if (listed + 1 < count) {
      sorted = d;
      std::nth_element(sorted.begin(), sorted.begin() + listed + 1, sorted.end());
      firstOut = sorted[listed + 1];
      sure_[a] = firstOut / 4;
    }
    nearest.clear();
    for (int b = 0; b < count; ++b)
      if (b != a && d[b] < firstOut) nearest.push_back(b);
    for (int b = 0; b < count && static_cast<int>(nearest.size()) < listed; ++b)
      if (b != a && d[b] == firstOut) nearest.push_back(b);
    List& l = lists_[a];
    for (int k = 0; k < kListed; ++k) {
      const int e = k < listed ? nearest[k] : a;  // a short palette: itself again
      l.red[k / 4][k % 4] = palette_[e][0];
      l.green[k / 4][k % 4] = palette_[e][1];
      l.blue[k / 4][k % 4] = palette_[e][2];
      l.entry[k] = e;
    }
  }
}

int NearestEntry::operator()(const float* c, int near) const {
  const float r = c[0], g = c[1], b = c[2];
  // From `near` to the nearest of its list, while that is nearer, until the
  // colour lies near enough to the entry to be sure.
  for (int step = 0; step < kSteps; ++step) {
    const List& l = lists_[near];
    float d[kListed];
    for (int q = 0; q < kListed / 4; ++q) {
      const Four dr = r - l.red[q], dg = g - l.green[q], db = b - l.blue[q];
      const Four sum = dr * dr + dg * dg + db * db;
      std::memcpy(&d[4 * q], &sum, sizeof sum);
    }
    const float fromNear = distance2(c, palette_[near]);
    int best = near;
    float bestDistance = fromNear;
    for (int k = 0; k < kListed; ++k) {
      const bool nearer = d[k] < bestDistance;  // no branch: which one wins is anyone's guess
      bestDistance = nearer ? d[k] : bestDistance;
      best = nearer ? l.entry[k] : best;
    }
    // An entry left out is at least twice this far from `near`, so at least
    // this far from `c`: no nearer than `near` itself.
    if (fromNear <= sure_[near]) return best;
    if (best == near) break;
    near = best;
  }
  const int count = size();
  std::array<float, kMostEntries> d;
  for (int k = 0; k < count; ++k) {
    const float dr = r - red_[k], dg = g - green_[k], db = b - blue_[k];
    d[k] = dr * dr + dg * dg + db * db;
  }
  return static_cast<int>(std::min_element(d.begin(), d.begin() + count) - d.begin());
}
