#include "platform/colours/nearest.h"

#include <algorithm>

NearestEntry::NearestEntry(const std::vector<Colour>& palette)
    : palette_(palette), first_(kSide * kSide * kSide, -1), count_(kSide * kSide * kSide) {}

// Every entry that may be nearest to some colour in the cell: those no
// farther from the cell than the entry whose farthest corner of the cell is
// nearest is from that corner.
void NearestEntry::findCandidates(int cell, const int at[3]) {
  constexpr float kWidth = 256.0f / kSide;
  float lo[3], hi[3];
  for (int ch = 0; ch < 3; ++ch) lo[ch] = at[ch] * kWidth, hi[ch] = lo[ch] + kWidth;
  const std::size_t start = candidates_.size();
  float bound = 1e30f;
  for (int k = 0; k < size(); ++k) {
    Candidate c{palette_[k], 0, k};
    float farthest = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const float outside = std::max({lo[ch] - c.colour[ch], 0.0f, c.colour[ch] - hi[ch]});
      const float corner = std::max(c.colour[ch] - lo[ch], hi[ch] - c.colour[ch]);
      c.fromCell += outside * outside;
      farthest += corner * corner;
    }
    bound = std::min(bound, farthest);
    candidates_.push_back(c);
  }
  bound *= 1.0001f;  // rounding must not drop the nearest
  const auto begin = candidates_.begin() + static_cast<long>(start);
  candidates_.erase(std::remove_if(begin, candidates_.end(),
                                   [bound](const Candidate& c) { return c.fromCell > bound; }),
                    candidates_.end());
  std::sort(begin, candidates_.end(), [](const Candidate& a, const Candidate& b) {
    return a.fromCell < b.fromCell || (a.fromCell == b.fromCell && a.entry < b.entry);
  });
  first_[cell] = static_cast<int>(start);
  count_[cell] = static_cast<std::uint16_t>(candidates_.size() - start);
}

int NearestEntry::operator()(const float* colour) {
  float c[3];
  int at[3];
  for (int ch = 0; ch < 3; ++ch) {
    c[ch] = std::clamp(colour[ch], 0.0f, 255.0f);
    at[ch] = std::min(static_cast<int>(c[ch]) * kSide / 256, kSide - 1);
  }
  const int cell = (at[0] * kSide + at[1]) * kSide + at[2];
  if (first_[cell] < 0) findCandidates(cell, at);
  const Candidate* k = &candidates_[first_[cell]];
  const Candidate* const end = k + count_[cell];
  int best = k->entry;
  float bestDistance = 1e30f;
  for (; k != end && k->fromCell < bestDistance; ++k) {
    const float dr = c[0] - k->colour[0], dg = c[1] - k->colour[1], db = c[2] - k->colour[2];
    const float d = dr * dr + dg * dg + db * db;
    if (d < bestDistance) bestDistance = d, best = k->entry;
  }
  return best;
}
