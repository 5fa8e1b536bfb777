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
  const Colour& colour(int entry) const { return palette_[entry]; }
  const std::vector<Colour>& palette() const { return palette_; }

 private:
  static constexpr int kListed = 16;
  static constexpr int kSteps = 4;
  // Four floats or ints side by side (a compiler's vector extension, plain
  // numbers where the machine has no such registers): colours are kept with
  // their channels apart, four entries to a group, so that four distances
  // are worked out, and the nearest of them kept, at a time.
  using Four = float __attribute__((vector_size(16)));
  using FourInts = int __attribute__((vector_size(16)));
  struct Group {
    Four red, green, blue;
    FourInts entry;
  };
  struct Nearest {
    float distance;
    int entry;
  };
  static Nearest nearestOf(const Group* groups, int count, float r, float g, float b);

  std::vector<Colour> palette_;
  std::vector<std::array<Group, kListed / 4>> lists_;
  std::vector<float> sure_;  // squared
  std::vector<Group> all_;   // the whole palette, the last group padded with its first entry
};

inline float distance2(const float* a, const Colour& b) {
  const float dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
  return dr * dr + dg * dg + db * db;
}
