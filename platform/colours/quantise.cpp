/*
 * Both entry points turn their input into sRGB floats of 0..255, three a pixel, then share one
 * path: choose the palette, write it as six-bit levels, and dither the pixels against those same
 * colours.
 */
#include "colours/quantise.h"

#include <algorithm>
#include <vector>

#include "base/colour.h"
#include "colours/dither.h"
#include "colours/palette.h"

namespace {

constexpr int kPixels = kQuantiseWidth * kQuantiseHeight;

void quantiseSrgb(const std::vector<float>& srgb, std::uint8_t* palette, std::uint8_t* pixels) {
  const ChosenPalette chosen = choosePalette(srgb, 256);
  // The choice may hold fewer than 256 colours; entries past its size stay black.
  std::fill(palette, palette + 768, 0);
  for (int k = 0; k < chosen.colours.size(); ++k)
    for (int ch = 0; ch < 3; ++ch)
      palette[3 * k + ch] = static_cast<std::uint8_t>(dacLevel(chosen.colours.colour(k)[ch]));
  ditherPixels(srgb, kQuantiseWidth, kQuantiseHeight, chosen.colours, chosen.nearest, pixels);
}

}  // namespace

void quantiseScreen(const float* linear, std::uint8_t* palette, std::uint8_t* pixels) {
  std::vector<float> srgb(3 * kPixels);
  for (int i = 0; i < 3 * kPixels; ++i) srgb[i] = linearToSrgbFast(linear[i]);
  quantiseSrgb(srgb, palette, pixels);
}

void quantiseScreenRgba(const std::uint8_t* rgba, std::uint8_t* palette, std::uint8_t* pixels) {
  std::vector<float> srgb(3 * kPixels);
  // Over black, alpha only scales: a byte of 200 under alpha 128 gives about 100.4.
  for (int i = 0; i < kPixels; ++i)
    for (int ch = 0; ch < 3; ++ch) srgb[3 * i + ch] = rgba[4 * i + ch] * (rgba[4 * i + 3] / 255.0f);
  quantiseSrgb(srgb, palette, pixels);
}
