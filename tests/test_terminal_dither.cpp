// The 256-colour cells' dithering: with nothing carried on it is the nearest
// colour of each mean, exactly the undithered sampler; carried on, an area
// of one colour the palette lacks comes out nearer that colour on average.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/terminal/cells.h"
#include "hosts/terminal/dither.h"

namespace {

// Builds the palette for `mode` from the DAC, then samples `pixels` into `cols` x `rows` cells.
// `picture` counts half cells vertically, since each cell holds a top and a bottom colour: 24 rows
// are 48 units high.
TermScreen sampled(const std::vector<std::uint8_t>& pixels, const VgaDacEntry (&dac)[256],
                   TermColours mode, MonitorRect picture, int cols, int rows) {
  TermPalette palette;
  termDacColours(dac, mode, palette);
  TermScreen screen{cols, rows, {}};
  termSampleScreen(pixels.data(), palette, picture, screen);
  return screen;
}

TEST(TermDither, NothingCarriedIsTheNearestColourOfEachMean) {
  VgaDacEntry dac[256];
  for (int i = 0; i < 256; ++i)
    dac[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
              static_cast<std::uint8_t>((i * 5) % 64)};
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);
  // Adding the row number shifts the pattern from row to row; the cast wraps it at 256.
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  const MonitorRect picture = monitorPicture(Monitor::Vga, 0xE3, 160, 100);
  const TermScreen means = sampled(pixels, dac, TermColours::True, picture, 160, 50);
  TermScreen dithered;
  // Strength 0 must match the direct 256-colour sampling in every cell, top and bottom.
  termDither256(means, picture, 0, dithered);
  const TermScreen plain = sampled(pixels, dac, TermColours::Xterm256, picture, 160, 50);
  EXPECT_TRUE(dithered.cells == plain.cells);
}

TEST(TermDither, AnAreaOfAMissingColourIsNearerOnAverage) {
  VgaDacEntry dac[256] = {};
  dac[1] = {30, 20, 10};  // no xterm colour: between the cube's levels
  std::vector<std::uint8_t> pixels(kVgaScreenBytes, 1);
  const MonitorRect picture{0, 0, 80, 48};
  const TermScreen means = sampled(pixels, dac, TermColours::True, picture, 80, 24);
  // One cell stands for all: the picture covers the whole screen and every pixel is entry 1.
  const std::uint32_t want = means.cells[0].top;
  double error[2] = {};
  for (const float strength : {0.0f, kTermDitherStrength}) {
    TermScreen out;
    termDither256(means, picture, strength, out);
    double sum[3] = {};
    for (const TermCell& c : out.cells)
      for (const TermColour colour : {c.top, c.bottom}) {
        // A 256-colour cell holds a palette index, so it becomes packed RGB before its channels
        // are summed: shifts of 16, 8 and 0.
        const std::uint32_t rgb = termXtermRgb(static_cast<int>(colour));
        for (int k = 0; k < 3; ++k) sum[k] += rgb >> (16 - 8 * k) & 0xFF;
      }
    double e = 0;
    // Two colours a cell: 80 x 24 cells give 3840 samples to average.
    for (int k = 0; k < 3; ++k)
      e += std::pow(sum[k] / (2.0 * out.cells.size()) - (want >> (16 - 8 * k) & 0xFF), 2);
    // Index 0 is the undithered run, index 1 the dithered one.
    error[strength > 0] = std::sqrt(e);
  }
  // Strictly less, so this also fails if the palette holds the colour exactly and the undithered
  // error is 0.
  EXPECT_LT(error[1], error[0] / 3) << "undithered " << error[0] << ", dithered " << error[1];
}

TEST(TermDither, OutsideThePictureIsBlack) {
  VgaDacEntry dac[256];
  // Every entry is white, so black can't come from the picture itself.
  for (auto& e : dac) e = {63, 63, 63};
  const std::vector<std::uint8_t> pixels(kVgaScreenBytes, 0);
  const MonitorRect picture{10, 4, 20, 10};
  const TermScreen means = sampled(pixels, dac, TermColours::True, picture, 40, 12);
  TermScreen out;
  termDither256(means, picture, kTermDitherStrength, out);
  // 231 is the colour cube's white corner: 16 + 36 * 5 + 6 * 5 + 5.
  const TermColour black = termBlack(TermColours::Xterm256), white = 231;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 40; ++x) {
      // Half row 5, for example, is the bottom of cell row 2.
      const TermCell& c = out.cells[static_cast<std::size_t>(y / 2) * 40 + x];
      const bool inside = x >= 10 && x < 30 && y >= 4 && y < 14;
      EXPECT_EQ(y % 2 ? c.bottom : c.top, inside ? white : black) << x << ", " << y;
    }
}

}  // namespace
