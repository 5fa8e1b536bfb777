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
  // Each value's, all three channels side by side (the edges' neighbour
  // across is the pixel itself), then the largest of each pixel's three.
  const int n = 3 * width;
  std::vector<float> value(n);
  for (int i = 0; i < n; ++i) {
    const float c = 2 * row[i];
    const float left = row[i >= 3 ? i - 3 : i], right = row[i + 3 < n ? i + 3 : i];
    value[i] = (std::abs(c - left - right) + std::abs(c - above[i] - below[i])) / 2;
  }
  for (int x = 0; x < width; ++x)
    activity[x] = std::max(std::max(value[3 * x], value[3 * x + 1]), value[3 * x + 2]);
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
