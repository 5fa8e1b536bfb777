#include "colours/dither.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "base/colour.h"
#include "base/error_diffusion.h"

namespace {

// The share of each pixel's error that is carried on. Carrying it all keeps
// every small area's light but scatters single pixels of the next colours
// over smooth areas; carrying less leaves pixels on their nearest colour
// until the carried error is worth a step (a colour a step away stays put
// while less than (1 - 0.45) / 2 of the way to the next), and measures better
// pixel for pixel while still well from a distance.
constexpr float kCarried = 0.45f;
// A colour further than this in CIELAB from the pixel's own is never taken
// for the carried error: the pixel takes its nearest instead.
constexpr double kGuard = 20;

// The colours as the dither compares them: each channel with a quarter of the
// colour's luma added, so that a difference of light counts more than one of
// hue. Between two entries about as near, a pixel takes the one of its own
// light, and what the dither scatters over a smooth area is mostly colour,
// which the eye resolves less finely than light.
constexpr float kLuma = 0.25f;

Colour lumaWeighted(const float* c) {
  const float luma = kLuma * (0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2]);
  return {c[0] + luma, c[1] + luma, c[2] + luma};
}

double labDistance2(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
  return dl * dl + da * da + db * db;
}

}  // namespace

void ditherPixels(const std::vector<float>& px, int width, int height, const NearestEntry& nearest,
                  const std::vector<std::uint8_t>& ownNearest, std::uint8_t* entries) {
  const std::vector<Colour>& palette = nearest.palette();
  std::vector<std::array<double, 3>> lab(palette.size());
  for (std::size_t k = 0; k < palette.size(); ++k)
    lab[k] = srgbToLab(palette[k][0], palette[k][1], palette[k][2]);
  std::vector<Colour> weighted(palette.size());
  for (std::size_t k = 0; k < palette.size(); ++k) weighted[k] = lumaWeighted(palette[k].data());
  const NearestEntry nearestWeighted(weighted);
  const double guard2 = kGuard * kGuard;
  const float guardSrgb2 = static_cast<float>(guard2 / (1.3 * 1.3));
  const auto pick = [&](int x, int y, const float* carried, float* miss) {
    const float* src = &px[3 * (y * width + x)];
    float want[3];
    for (int ch = 0; ch < 3; ++ch) want[ch] = std::clamp(src[ch] + carried[ch], 0.0f, 255.0f);
    const int plain = ownNearest[y * width + x];
    int best = nearestWeighted(lumaWeighted(want).data(), plain);
    // A step of one in sRGB is at most 1.3 in CIELAB: only a colour this far
    // can be further than the guard from the pixel's own.
    if (distance2(src, palette[best]) > guardSrgb2) {
      const auto own = srgbToLab(src[0], src[1], src[2]);
      if (labDistance2(lab[best], own) > guard2) {
        best = plain;
        // The nearest in sRGB is not always the nearest to the eye: where it
        // too is far, the nearest in CIELAB, looked for among all.
        if (labDistance2(lab[best], own) > guard2)
          for (int k = 0; k < static_cast<int>(lab.size()); ++k)
            if (labDistance2(lab[k], own) < labDistance2(lab[best], own)) best = k;
      }
    }
    entries[y * width + x] = static_cast<std::uint8_t>(best);
    for (int ch = 0; ch < 3; ++ch) miss[ch] = want[ch] - palette[best][ch];
  };
  diffuseErrors(0, 0, width, height, kCarried, pick);
}
