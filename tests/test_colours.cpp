// The colours of the screen: the three figures a shown picture is judged by,
// the nearest-entry search, and the palette and dithering on pictures whose
// right answer is known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "base/colour.h"
#include "colours/dither.h"
#include "colours/figures.h"
#include "colours/nearest.h"
#include "colours/quantise.h"
#include "machine/vga.h"

namespace {

constexpr int kW = kQuantiseWidth, kH = kQuantiseHeight, kPixels = kW * kH;

std::vector<float> flat(float grey) {
  return std::vector<float>(3 * kPixels, grey);
}

TEST(Figures, KnownDifferencesGiveKnownFigures) {
  const std::vector<float> grey = flat(128);
  // Every value 4 too high: 20 log10(255 / 4) dB both ways, as blurring changes nothing.
  std::vector<float> offset = flat(132);
  // Every other pixel 4 too high, the rest 4 too low: the same pixel for pixel,
  // nearly nothing from a distance.
  std::vector<float> checker = grey;
  for (int i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c) checker[3 * i + c] += (i % kW + i / kW) % 2 ? 4.0f : -4.0f;
  const double expected = 20 * std::log10(255.0 / 4);

  const SeenFigures same = seenFigures(grey.data(), grey.data(), kW, kH);
  EXPECT_TRUE(std::isinf(same.psnr));
  EXPECT_TRUE(std::isinf(same.psnrFromDistance));
  EXPECT_EQ(same.sparkles, 0);

  const SeenFigures shifted = seenFigures(grey.data(), offset.data(), kW, kH);
  EXPECT_NEAR(shifted.psnr, expected, 1e-9);
  EXPECT_NEAR(shifted.psnrFromDistance, expected, 0.05);  // in linear light, back: about the same
  EXPECT_EQ(shifted.sparkles, 0);

  const SeenFigures noise = seenFigures(grey.data(), checker.data(), kW, kH);
  EXPECT_NEAR(noise.psnr, expected, 1e-9);
  EXPECT_GT(noise.psnrFromDistance, expected + 25);
  EXPECT_EQ(noise.sparkles, 0);
}

TEST(Figures, APixelFarFromItsColourIsOneSparkle) {
  const std::vector<float> grey = flat(128);
  struct Case {
    float red, green, blue;
    long sparkles;
  } const cases[] = {
      {255, 0, 0, 1},      // red in grey
      {128, 128, 200, 1},  // a clear blue cast
      {138, 138, 138, 0},  // a little lighter: about 4 in CIELAB
      {128, 140, 128, 0},  // a little greener
  };
  for (const Case& c : cases) {
    std::vector<float> shown = grey;
    float* px = &shown[3 * (77 * kW + 123)];
    px[0] = c.red, px[1] = c.green, px[2] = c.blue;
    const SeenFigures f = seenFigures(grey.data(), shown.data(), kW, kH);
    EXPECT_EQ(f.sparkles, c.sparkles) << c.red << " " << c.green << " " << c.blue;
    EXPECT_DOUBLE_EQ(f.sparkleShare, c.sparkles / static_cast<double>(kPixels));
  }
}

// The search through the lists of nearest entries, against looking at every
// entry, whatever entry it starts from: palettes of every size, with
// repeated entries and entries close together.
TEST(NearestEntry, FindsTheNearestWhereverItStarts) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> value(0, 255), jitter(-3, 3);
  for (const int size : {1, 2, 16, 17, 18, 100, 256}) {
    std::vector<Colour> palette;
    for (int k = 0; k < size; ++k) {
      if (k % 5 == 4)
        palette.push_back(palette[k - 1]);  // the same colour twice
      else if (k % 5 == 3)
        palette.push_back({palette[k - 1][0] + jitter(rng), palette[k - 1][1], palette[k - 1][2]});
      else
        palette.push_back({value(rng), value(rng), value(rng)});
    }
    const NearestEntry nearest(palette);
    for (int q = 0; q < 3000; ++q) {
      const float c[3] = {value(rng), value(rng), value(rng)};
      float best = 1e30f;
      for (const Colour& p : palette) best = std::min(best, distance2(c, p));
      const int start = static_cast<int>(rng() % size);
      ASSERT_EQ(distance2(c, palette[nearest(c, start)]), best) << "size " << size;
    }
  }
}

struct Shown {
  std::uint8_t palette[768];
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(kPixels);
  std::vector<float> srgb = std::vector<float>(3 * kPixels);
};

// `srgb` reduced to the DAC's colours, and as the screen shows them.
Shown quantised(const std::vector<float>& srgb) {
  std::vector<float> linear(srgb.size());
  for (std::size_t i = 0; i < srgb.size(); ++i)
    linear[i] = static_cast<float>(srgbToLinear(srgb[i]));
  Shown s;
  quantiseScreen(linear.data(), s.palette, s.pixels.data());
  for (int i = 0; i < kPixels; ++i)
    for (int c = 0; c < 3; ++c) s.srgb[3 * i + c] = dacTo8(s.palette[3 * s.pixels[i] + c]);
  return s;
}

// A flat colour between entries of the palette: where an entry of its own
// light and one of its own hue are about as near, the dither scatters the
// difference of hue and keeps the light (the eye resolves colour less finely),
// and where the entries of its light are far nearer, it takes those.
TEST(Dither, ScattersHueRatherThanLightBetweenEntriesAboutAsNear) {
  constexpr int kSide = 32;
  const float grey = 100;
  // Along the grey axis, luma 4 either way; across it, luma unchanged (its
  // green and red against each other), a little further in sRGB.
  const auto across = [&](float k) { return Colour{grey + 6.5f * k, grey - 3.31f * k, grey}; };
  struct Case {
    const char* name;
    float hue;  // how far the entries across the grey axis are, times the above
    bool lightKept;
  } const cases[] = {{"about as near", 1, true}, {"hue far", 2, false}};
  for (const Case& c : cases) {
    const NearestEntry palette(std::vector<Colour>{{0, 0, 0},
                                                   {grey - 4, grey - 4, grey - 4},
                                                   {grey + 4, grey + 4, grey + 4},
                                                   across(c.hue),
                                                   across(-c.hue)});
    const std::vector<float> pixels(3 * kSide * kSide, grey);
    std::vector<std::uint8_t> entries(kSide * kSide), own(kSide * kSide, 1);
    ditherPixels(pixels, kSide, kSide, palette, own, entries.data());
    int lightChanged = 0;
    for (std::uint8_t e : entries) lightChanged += e == 1 || e == 2;
    EXPECT_EQ(lightChanged == 0, c.lightKept) << c.name << ": " << lightChanged;
  }
}

// A smooth sky over a busy meadow: the sky's steps show, the meadow's are
// hidden in its own variety, so the sky is given the finer steps.
TEST(Quantise, SmoothAreasAreGivenFinerStepsThanBusyOnes) {
  std::vector<float> picture(3 * kPixels);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> grass(0, 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float* p = &picture[3 * (y * kW + x)];
      const float t = (x + y) / static_cast<float>(kW + kH / 2);
      if (y < kH / 2) {
        p[0] = 40 + 90 * t, p[1] = 110 + 80 * t, p[2] = 190 + 50 * t;
      } else {
        p[0] = 20 + 120 * grass(rng), p[1] = 80 + 150 * grass(rng), p[2] = 10 + 70 * grass(rng);
      }
    }
  const Shown s = quantised(picture);
  const SeenFigures sky = seenFigures(picture.data(), s.srgb.data(), kW, kH / 2);
  // About half a dB under what they measure; 43.7 and 48.2 with every pixel counted alike.
  EXPECT_GT(sky.psnr, 44.3);
  EXPECT_GT(sky.psnrFromDistance, 48.9);
}

// The rows handed to the quantiser in any batches, or all at once: the same
// screen (the weighing of each row looks at the rows about it).
TEST(Quantise, RowsHandedInAnyBatchesGiveTheSameScreen) {
  std::vector<float> linear(3 * kPixels);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) {
        const float smooth = (x + c * y) / static_cast<float>(kW + 2 * kH);
        linear[3 * (y * kW + x) + c] =
            std::clamp(smooth + (y % 50 < 20 ? noise(rng) : 0), 0.f, 1.f);
      }
  std::uint8_t palette[768];
  std::vector<std::uint8_t> pixels(kPixels);
  quantiseScreen(linear.data(), palette, pixels.data());
  for (const int batch : {1, 3, 64}) {
    ScreenQuantiser q;
    for (int y = 0; y < kH; y += batch) q.addRows(&linear[3 * kW * y], std::min(batch, kH - y));
    std::uint8_t batchedPalette[768];
    std::vector<std::uint8_t> batchedPixels(kPixels);
    q.finish(batchedPalette, batchedPixels.data());
    EXPECT_TRUE(std::equal(palette, palette + 768, batchedPalette)) << "batches of " << batch;
    EXPECT_EQ(pixels, batchedPixels) << "batches of " << batch;
  }
}

// A two-way gradient (every step of red and green meets every other), and
// a photograph's smooth background: large soft patches of colour out of
// focus, a sharp subject and a little sensor noise. Neither may show a pixel
// of a far colour; both keep close to the picture.
TEST(Quantise, SmoothPicturesShowNoSparkles) {
  std::vector<float> gradient(3 * kPixels), background(3 * kPixels);
  std::mt19937 rng(3);
  std::normal_distribution<float> noise(0, 1.5f);
  struct Patch {
    float x, y, radius, colour[3];
  } const patches[] = {{60, 50, 90, {230, 140, 40}},
                       {250, 60, 110, {60, 150, 70}},
                       {170, 170, 80, {240, 90, 120}},
                       {30, 190, 70, {40, 60, 160}}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float* g = &gradient[3 * (y * kW + x)];
      g[0] = x * 255.0f / (kW - 1), g[1] = y * 255.0f / (kH - 1), g[2] = 96 + (x - y) / 4.0f;
      float c[3] = {70, 90, 60}, total = 1;
      for (const Patch& p : patches) {
        const float d2 = ((x - p.x) * (x - p.x) + (y - p.y) * (y - p.y)) / (p.radius * p.radius);
        const float w = 3 * std::exp(-2 * d2);
        for (int k = 0; k < 3; ++k) c[k] += w * p.colour[k];
        total += w;
      }
      const bool subject = (x - 200) * (x - 200) + (y - 110) * (y - 110) < 30 * 30;
      for (int k = 0; k < 3; ++k) {
        const float v = subject ? (k == 0 ? 200.0f : 20.0f) : c[k] / total;
        background[3 * (y * kW + x) + k] = std::clamp(v + noise(rng), 0.0f, 255.0f);
      }
    }
  struct Case {
    const char* name;
    const std::vector<float>& picture;
    double psnr, psnrFromDistance;  // about 1 dB under what they measure
  } const cases[] = {
      {"gradient", gradient, 34, 41},  // 256 entries for 65536 colours
      {"background", background, 42, 52},
  };
  for (const Case& c : cases) {
    const Shown s = quantised(c.picture);
    const SeenFigures f = seenFigures(c.picture.data(), s.srgb.data(), kW, kH);
    EXPECT_EQ(f.sparkles, 0) << c.name;
    EXPECT_GT(f.psnr, c.psnr) << c.name;
    EXPECT_GT(f.psnrFromDistance, c.psnrFromDistance) << c.name;
    EXPECT_EQ(s.palette[0] | s.palette[1] | s.palette[2], 0);  // black, around the turned picture
    for (int k = 0; k < 768; ++k) ASSERT_LE(s.palette[k], 63) << c.name;
  }
}

// A few pixels of colours far from all the rest, in a picture whose colours
// keep every entry busy: the splits and k-means give those pixels no entry
// near them, yet each must keep its colour.
TEST(Quantise, AFewPixelsOfFarColoursKeepTheirColours) {
  std::vector<float> picture(3 * kPixels);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      float* p = &picture[3 * (y * kW + x)];
      p[0] = x * 255.0f / (kW - 1), p[1] = y * 255.0f / (kH - 1), p[2] = 60;
    }
  // About 30 in CIELAB from the picture around them but only 55 in blue: too
  // few and too near in sRGB for the splits to give them an entry.
  for (int k = 0; k < 12; ++k) picture[3 * (k * 5003 + 1601) + 2] = 115;
  const Shown s = quantised(picture);
  EXPECT_EQ(seenFigures(picture.data(), s.srgb.data(), kW, kH).sparkles, 0);
}

}  // namespace
