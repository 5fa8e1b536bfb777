// The renderer on pictures whose frames are known: upright, half size, the
// largest zoom and a quarter turn.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gfx/gfx.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

using Image = std::vector<std::uint8_t>;

Image randomImage(unsigned seed) {
  std::mt19937 rng(seed);
  Image img(64000);
  for (auto& p : img) p = static_cast<std::uint8_t>(rng());
  return img;
}

std::uint8_t at(const Image& img, int col, int row) {
  return img[row * 320 + col];
}

class Render : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { gfxInitTables(); }
  Image source = randomImage(1);
  Image frame(std::int16_t angle, std::int16_t scale) {
    Image dst(64000, kUntouched);
    gfxRotateFullScreenImage(source.data(), dst.data(), angle, scale);
    return dst;
  }
};

// Every (angle, scale) pair against the plain loop, the renderer as the
// program calls it among them: test_render_paths.cpp.

TEST_F(Render, UprightAtOneToOneIsTheIdentityExceptColumnAndRowZero) {
  const Image dst = frame(255, 63);
  for (int row = 0; row < 200; ++row)
    for (int col = 0; col < 320; ++col) {
      const std::uint8_t want = (row == 0 || col == 0) ? kUntouched : at(source, col, row);
      ASSERT_EQ(at(dst, col, row), want) << col << "," << row;
    }
}

TEST_F(Render, HalfSizeShowsEverySecondSourcePixel) {
  const Image dst = frame(255, 127);
  for (int row = 0; row < 200; ++row)
    for (int col = 0; col < 320; ++col) {
      // Column 81 reads source column 2 and 239 reads 318; 240 would read 320, past the edge.
      // Column 80 would read 0, and source column 0 and row 0 are not drawn.
      const bool inside = col >= 81 && col <= 239 && row >= 51 && row <= 149;
      const std::uint8_t want = inside ? at(source, 2 * col - 160, 2 * row - 100) : kUntouched;
      ASSERT_EQ(at(dst, col, row), want) << col << "," << row;
    }
}

TEST_F(Render, LargestZoomFillsTheScreenWithSixByFourPixels) {
  const Image dst = frame(255, 0);
  // One source pixel is 64 wide here, and source column 160 starts at column 160, so 157 is left
  // with columns 0 to 31.
  auto sourceCol = [](int col) {
    int c = 157;
    for (int edge : {32, 96, 160, 224, 288}) c += col >= edge;
    return c;
  };
  auto sourceRow = [](int row) {
    int r = 98;
    for (int edge : {36, 100, 164}) r += row >= edge;
    return r;
  };
  for (int row = 0; row < 200; ++row)
    for (int col = 0; col < 320; ++col)
      ASSERT_EQ(at(dst, col, row), at(source, sourceCol(col), sourceRow(row))) << col << "," << row;
}

TEST_F(Render, QuarterTurnCarriesRightOfCentreToAboveIt) {
  // A marked pixel 50 columns right of the centre.
  source.assign(64000, 1);
  source[100 * 320 + 210] = 200;
  const Image dst = frame(191, 63);
  // The sine falls just short of 1024, so the pixel lands on two columns.
  EXPECT_EQ(at(dst, 160, 50), 200);
  EXPECT_EQ(at(dst, 161, 50), 200);
  // Neither the background 1 nor kUntouched equals 200, so only copies of the marked pixel count.
  int marked = 0;
  for (auto p : dst) marked += p == 200;
  EXPECT_EQ(marked, 2);
}

}  // namespace
