// The palette entry nearest to a colour, found without looking at all 256.
// Each entry keeps a list of the entries nearest to it, and how near a
// colour must be to it for no entry outside the list to be nearer: half the
// distance to the first entry left out. A search starts from an entry
// expected to be near (the one the colour took last time, say) and moves to
// the nearest of its list while that is nearer: once the colour lies that
// near the entry, the entry and its list are all that is looked at. After a
// few steps, or where no entry of the list is nearer, it looks at all.
#pragma once

#include <array>
#include <vector>

using Colour = std::array<float, 3>;  // red, green, blue as sRGB values 0..255

class NearestEntry {
 public:
  static constexpr int kMostEntries = 256;
  explicit NearestEntry(const std::vector<Colour>& palette);  // 1 to kMostEntries
  // The entry nearest to `c` by squared distance in sRGB; exact whatever
  // `near` is, and quick when `near` is near.
  int operator()(const float* c, int near) const;
  int size() const { return static_cast<int>(palette_.size()); }

 private:
  static constexpr int kListed = 16;
  static constexpr int kSteps = 4;
  // Four floats side by side (a compiler's vector extension, kept as plain
  // floats where the machine has no such registers), and each list's channels
  // apart in them, so that four distances are worked out at a time.
  using Four = float __attribute__((vector_size(16)));
  struct List {
    Four red[kListed / 4], green[kListed / 4], blue[kListed / 4];
    int entry[kListed];
  };
  std::vector<Colour> palette_;
  std::vector<List> lists_;
  std::vector<float> sure_;  // squared
  std::vector<float> red_, green_, blue_;
};

inline float distance2(const float* a, const Colour& b) {
  const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return dr * dr + dg * dg + db * db;
}
