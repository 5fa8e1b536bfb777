// The DAC's levels as shown, and the colour spaces: sRGB, light and CIELAB.
#include "base/colour.h"

#include <algorithm>
#include <cmath>

// Converts between six-bit DAC levels, sRGB values on a 0..255 scale, linear light and CIELAB. The
// two exact curve functions are the base: linearToSrgbFast and linearOfByte sample them into
// tables, and srgbToLab passes each channel through srgbToLinear first. The tables are
// function-local statics, built on first use and only read afterwards, so no set-up call is
// needed.
float dacShown(int level) {
  return dacTo8(static_cast<std::uint8_t>(level));
}

int dacLevel(float srgb) {
  static const std::array<float, 64> shown = [] {
    std::array<float, 64> s{};
    for (int v = 0; v < 64; ++v) s[v] = dacShown(v);
    return s;
  }();
  // The first level shown at or above srgb, so the nearest is this or the one below. For 6 it is
  // level 2 (shown as 8), as far off as level 1 (shown as 4); the strict comparison then keeps 1.
  const int above =
      static_cast<int>(std::lower_bound(shown.begin(), shown.end(), srgb) - shown.begin());
  if (above == 0) return 0;
  if (above == 64) return 63;
  return shown[above] - srgb < srgb - shown[above - 1] ? above : above - 1;
}

double srgbToLinear(double value) {
  const double c = value / 255;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double light) {
  const double c = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
  return 255 * c;
}

// Sampled at even steps of the square root of the light, where the curve is
// gentle enough for straight lines between the samples.
float linearToSrgbFast(float light) {
  constexpr int kSteps = 1024;
  // Light 1 gives i = 1024, and the interpolation still reads table[i + 1], hence the entry past
  // the end.
  static const std::array<float, kSteps + 2> table = [] {
    std::array<float, kSteps + 2> t{};
    for (int i = 0; i <= kSteps + 1; ++i) {
      const double root = static_cast<double>(i) / kSteps;
      t[i] = static_cast<float>(linearToSrgb(root * root));
    }
    return t;
  }();
  const float at = std::sqrt(std::clamp(light, 0.0f, 1.0f)) * kSteps;
  const int i = static_cast<int>(at);
  return table[i] + (table[i + 1] - table[i]) * (at - static_cast<float>(i));
}

const std::array<float, 256>& linearOfByte() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = static_cast<float>(srgbToLinear(v));
    return t;
  }();
  return table;
}

std::array<double, 3> srgbToLab(double red, double green, double blue) {
  const double r = srgbToLinear(red), g = srgbToLinear(green), b = srgbToLinear(blue);
  // XYZ over the white point's, for D65.
  const double x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883;
  const auto f = [](double t) {
    constexpr double kEdge = 216.0 / 24389;  // (6/29)^3
    // The branches meet at kEdge: (8 + 16) / 116 is 6/29, its cube root.
    return t > kEdge ? std::cbrt(t) : (24389.0 / 27 * t + 16) / 116;
  };
  const double fx = f(x), fy = f(y), fz = f(z);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}
