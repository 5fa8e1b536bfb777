// The palette entry nearest to a colour, found without looking at all 256:
// a grid of cells over the colour cube, and for each cell, once a colour
// first falls in it, the entries that can be nearest to some colour inside
// it, in order of their distance from the cell. The search stops at the
// first entry that cannot be nearer than the best so far, so a few entries
// are looked at for each colour.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

using Colour = std::array<float, 3>;  // red, green, blue as sRGB values 0..255

class NearestEntry {
 public:
  explicit NearestEntry(const std::vector<Colour>& palette);
  // The entry nearest to `c` (each channel clamped to 0..255 first), by
  // squared distance in sRGB.
  int operator()(const float* c);
  const Colour& colour(int entry) const { return palette_[entry]; }
  int size() const { return static_cast<int>(palette_.size()); }

 private:
  static constexpr int kSide = 16;  // cells of 16 sRGB values a side
  struct Candidate {
    Colour colour;
    float fromCell;  // squared distance of the entry from the cell
    int entry;
  };
  void findCandidates(int cell, const int at[3]);
  std::vector<Colour> palette_;
  std::vector<int> first_;  // -1: not yet found
  std::vector<std::uint16_t> count_;
  std::vector<Candidate> candidates_;
};
