// A picture resampled as the converter means to, written plainly: each
// output pixel the three-lobe Lanczos filter, widened by the scale, centred
// on the output pixel's exact place in the source, summed over every source
// pixel under it in linear light (the weights of pixels off the picture
// left out, the rest made to add up to one), then held within 0..1. No
// blocks, no streaming: the oracle of the resampler and the measure of the
// whole path (bench/picture_figures).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "base/colour.h"

namespace reference {

inline double lanczos3(double x) {
  x = std::fabs(x);
  if (x < 1e-12) return 1;
  if (x >= 3) return 0;
  const double px = M_PI * x;
  return 3 * std::sin(px) * std::sin(px / 3) / (px * px);
}

// For output pixel i of `count` over [start, start + length) of `size` source
// pixels: each source pixel's weight.
inline std::vector<std::vector<std::pair<int, double>>> lanczosWeights(double start, double length,
                                                                       int size, int count) {
  std::vector<std::vector<std::pair<int, double>>> all(count);
  const double step = length / count, width = std::max(1.0, step);
  for (int i = 0; i < count; ++i) {
    const double centre = start + (i + 0.5) * step;
    double sum = 0;
    for (int j = std::max(0, static_cast<int>(centre - 3 * width) - 1);
         j <= std::min(size - 1, static_cast<int>(centre + 3 * width) + 1); ++j) {
      const double w = lanczos3((j + 0.5 - centre) / width);
      if (w != 0) all[i].push_back({j, w}), sum += w;
    }
    for (auto& [j, w] : all[i]) w /= sum;
  }
  return all;
}

// `width` x `height` pixels of red, green, blue, alpha bytes (alpha laid over
// black), the part [sx, sx + sw) x [sy, sy + sh) onto `dw` x `dh`: linear
// red, green, blue, row after row.
inline std::vector<double> resampleLanczos(const std::uint8_t* rgba, int width, int height,
                                           double sx, double sy, double sw, double sh, int dw,
                                           int dh) {
  const auto xs = lanczosWeights(sx, sw, width, dw), ys = lanczosWeights(sy, sh, height, dh);
  std::vector<double> across(3 * static_cast<std::size_t>(dw) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < dw; ++x)
      for (const auto& [j, w] : xs[x]) {
        const std::uint8_t* p = rgba + 4 * (static_cast<std::size_t>(y) * width + j);
        for (int c = 0; c < 3; ++c)
          across[3 * (static_cast<std::size_t>(y) * dw + x) + c] +=
              w * p[3] / 255.0 * srgbToLinear(p[c]);
      }
  std::vector<double> out(3 * static_cast<std::size_t>(dw) * dh);
  for (int y = 0; y < dh; ++y)
    for (const auto& [j, w] : ys[y])
      for (int k = 0; k < 3 * dw; ++k)
        out[3 * static_cast<std::size_t>(y) * dw + k] +=
            w * across[3 * static_cast<std::size_t>(j) * dw + k];
  for (double& v : out) v = std::clamp(v, 0.0, 1.0);
  return out;
}

}  // namespace reference
