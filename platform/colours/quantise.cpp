#include "colours/quantise.h"

#include <algorithm>
#include <vector>

#include "base/colour.h"
#include "colours/dither.h"
#include "colours/palette.h"

namespace {

constexpr int kPixels = kQuantiseWidth * kQuantiseHeight;

void quantiseSrgb(const std::vector<float>& srgb, ChosenPalette&& chosen, std::uint8_t* palette,
                  std::uint8_t* pixels) {
  std::fill(palette, palette + 768, 0);
  for (int k = 0; k < chosen.colours.size(); ++k)
    for (int ch = 0; ch < 3; ++ch)
      palette[3 * k + ch] = static_cast<std::uint8_t>(dacLevel(chosen.colours.colour(k)[ch]));
  ditherPixels(srgb, kQuantiseWidth, kQuantiseHeight, chosen.colours, chosen.nearest, pixels);
}

}  // namespace

ScreenQuantiser::ScreenQuantiser() : gathering_(7, kPixels) {
  srgb_.reserve(3 * kPixels);
}

void ScreenQuantiser::addRows(const float* linear, int rows) {
  const std::size_t begin = srgb_.size(), n = 3 * static_cast<std::size_t>(kQuantiseWidth) * rows;
  srgb_.resize(begin + n);
  for (std::size_t i = 0; i < n; ++i) srgb_[begin + i] = linearToSrgbFast(linear[i]);
  gathering_.add(&srgb_[begin], nullptr, static_cast<int>(n / 3));
  rows_ += rows;
}

void ScreenQuantiser::finish(std::uint8_t* palette, std::uint8_t* pixels) {
  quantiseSrgb(srgb_, choosePalette(std::move(gathering_), 256), palette, pixels);
}

void quantiseScreen(const float* linear, std::uint8_t* palette, std::uint8_t* pixels) {
  ScreenQuantiser q;
  q.addRows(linear, kQuantiseHeight);
  q.finish(palette, pixels);
}

void quantiseScreenRgba(const std::uint8_t* rgba, std::uint8_t* palette, std::uint8_t* pixels) {
  std::vector<float> srgb(3 * kPixels);
  for (int i = 0; i < kPixels; ++i)
    for (int ch = 0; ch < 3; ++ch) srgb[3 * i + ch] = rgba[4 * i + ch] * (rgba[4 * i + 3] / 255.0f);
  quantiseSrgb(srgb, choosePalette(srgb, 256), palette, pixels);
}
