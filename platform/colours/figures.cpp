/*
 * Compares two pictures in three passes over the same sRGB values. The squared error of the raw
 * values gives one PSNR, and that of two blurred copies the other, both through the same formula.
 * The last pass goes pixel by pixel in CIELAB and counts those too far apart.
 */
#include "colours/figures.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "base/colour.h"

namespace {

// `values` counts channels, not pixels. A mean squared error of 1 gives 10 * log10(65025), about
// 48.1 dB; no error at all would divide by zero, hence the infinity.
double psnrOf(double squaredErrorSum, std::size_t values) {
  if (squaredErrorSum == 0) return std::numeric_limits<double>::infinity();
  return 10 * std::log10(255.0 * 255.0 * static_cast<double>(values) / squaredErrorSum);
}

double squaredError(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  return sum;
}

// The picture in linear light blurred by a Gaussian of sigma one pixel,
// across then down, edge pixels repeated; back in sRGB.
std::vector<double> blurredSeen(const float* srgb, int width, int height) {
  constexpr int kRadius = 4;  // four sigma: what lies beyond weighs nothing
  double kernel[2 * kRadius + 1], total = 0;
  for (int k = -kRadius; k <= kRadius; ++k) total += kernel[k + kRadius] = std::exp(-0.5 * k * k);
  // With weights adding up to 1, a flat area keeps its light.
  for (double& w : kernel) w /= total;
  const std::size_t n = 3 * static_cast<std::size_t>(width) * height;
  std::vector<double> light(n), across(n), out(n);
  for (std::size_t i = 0; i < n; ++i) light[i] = srgbToLinear(srgb[i]);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (int k = -kRadius; k <= kRadius; ++k) {
          // At x = 0 the five taps from -4 to 0 all read column 0, so the edge does not darken.
          const int sx = std::clamp(x + k, 0, width - 1);
          sum += kernel[k + kRadius] * light[3 * (static_cast<std::size_t>(y) * width + sx) + ch];
        }
        across[3 * (static_cast<std::size_t>(y) * width + x) + ch] = sum;
      }
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int ch = 0; ch < 3; ++ch) {
        double sum = 0;
        for (int k = -kRadius; k <= kRadius; ++k) {
          const int sy = std::clamp(y + k, 0, height - 1);
          sum += kernel[k + kRadius] * across[3 * (static_cast<std::size_t>(sy) * width + x) + ch];
        }
        // Only the finished sum goes back to sRGB: both passes must average light.
        out[3 * (static_cast<std::size_t>(y) * width + x) + ch] = linearToSrgb(sum);
      }
  return out;
}

}  // namespace

SeenFigures seenFigures(const float* source, const float* shown, int width, int height) {
  SeenFigures f;
  const std::size_t pixels = static_cast<std::size_t>(width) * height, n = 3 * pixels;
  // An empty picture keeps the zeros of `SeenFigures`, and the share below never divides by zero.
  if (pixels == 0) return f;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double d = static_cast<double>(source[i]) - shown[i];
    sum += d * d;
  }
  f.psnr = psnrOf(sum, n);
  f.psnrFromDistance = psnrOf(
      squaredError(blurredSeen(source, width, height), blurredSeen(shown, width, height)), n);
  for (std::size_t i = 0; i < pixels; ++i) {
    const float* s = source + 3 * i;
    const float* t = shown + 3 * i;
    // Equal pixels have no distance, so two CIELAB conversions are saved.
    if (s[0] == t[0] && s[1] == t[1] && s[2] == t[2]) continue;
    const auto a = srgbToLab(s[0], s[1], s[2]), b = srgbToLab(t[0], t[1], t[2]);
    const double dl = a[0] - b[0], da = a[1] - b[1], db = a[2] - b[2];
    // Squares are compared to spare the root: above 625 counts, exactly 25 apart does not.
    if (dl * dl + da * da + db * db > kSparkleDistance * kSparkleDistance) ++f.sparkles;
  }
  f.sparkleShare = static_cast<double>(f.sparkles) / static_cast<double>(pixels);
  return f;
}
