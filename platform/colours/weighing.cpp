#include "colours/weighing.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// At this activity (a second difference of 4 in sRGB, across and down) a
// pixel's weight is half-way between 1 and the least; the least is kept
// above nothing so that a busy picture's colours are still all served.
constexpr float kHalfActivity = 4;
constexpr float kLeast = 0.15f;

}  // namespace

void rowActivity(const float* above, const float* row, const float* below, int width,
                 float* activity) {
  for (int x = 0; x < width; ++x) {
    const int left = 3 * (x > 0 ? x - 1 : x), right = 3 * (x < width - 1 ? x + 1 : x);
    float most = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const float c = 2 * row[3 * x + ch];
      const float across = std::abs(c - row[left + ch] - row[right + ch]);
      const float down = std::abs(c - above[3 * x + ch] - below[3 * x + ch]);
      most = std::max(most, (across + down) / 2);
    }
    activity[x] = most;
  }
}

void rowWeights(const float* const* activities, int count, int width, float* weights) {
  // The largest down each column, then across each run of 2 x reach + 1
  // (the edges repeated).
  constexpr int kRun = 2 * kWeighingReach + 1;
  std::vector<float> column(width + 2 * kWeighingReach);
  float* most = column.data() + kWeighingReach;
  std::copy(activities[0], activities[0] + width, most);
  for (int r = 1; r < count; ++r)
    for (int x = 0; x < width; ++x) most[x] = std::max(most[x], activities[r][x]);
  for (int k = 1; k <= kWeighingReach; ++k)
    most[-k] = most[0], most[width - 1 + k] = most[width - 1];
  for (int x = 0; x < width; ++x) {
    float m = most[x - kWeighingReach];
    for (int k = 1; k < kRun; ++k) m = std::max(m, most[x - kWeighingReach + k]);
    weights[x] = kLeast + (1 - kLeast) / (1 + m * (1 / kHalfActivity));
  }
}
