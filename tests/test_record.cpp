#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "platform/png.h"
#include "platform/record.h"
#include "platform/vga.h"

namespace fs = std::filesystem;

namespace {

// Delays of a run at `fps` for `frames` frames, the last one included.
std::vector<int> gifDelays(double fps, int frames) {
  GifTimeline t;
  std::vector<int> delays;
  for (int i = 0; i < frames; ++i) {
    int d;
    if (t.offer(i / fps, d) && d >= 0) delays.push_back(d);
  }
  delays.push_back(t.finalDelay((frames - 1) / fps));
  return delays;
}

TEST(GifTimeline, FastRunsDropFramesEvenlyWithoutDrift) {
  const auto at70 = gifDelays(70, 701);  // ten seconds
  EXPECT_EQ(at70.size(), 351u);          // every other frame kept
  for (int d : at70) EXPECT_GE(d, 2);
  // The kept frames' delays add up to the run's length, to the hundredth.
  EXPECT_EQ(std::accumulate(at70.begin(), at70.end() - 1, 0), 1000);

  const auto at50 = gifDelays(50, 100);  // exactly the shortest delay: nothing dropped
  EXPECT_EQ(at50.size(), 100u);
  const auto at20000 = gifDelays(20000, 20001);
  EXPECT_EQ(std::accumulate(at20000.begin(), at20000.end() - 1, 0), 100);
}

TEST(Png, IndexedRoundTripKeepsPixelsAndSixBitPalette) {
  std::vector<std::uint8_t> pixels(64000);
  for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  VgaDacEntry dac[256];
  for (int i = 0; i < 256; ++i)
    dac[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i >> 2) & 63),
              static_cast<std::uint8_t>(63 - (i & 63))};
  const fs::path file = fs::temp_directory_path() / ("rz-png-" + std::to_string(getpid()) + ".png");
  std::string error;
  ASSERT_TRUE(writeIndexedPng(file, pixels.data(), dac, 1.2, error)) << error;
  std::vector<std::uint8_t> back(64000);
  VgaDacEntry backDac[256];
  ASSERT_TRUE(readIndexedPng(file, back.data(), backDac, error)) << error;
  fs::remove(file);
  EXPECT_EQ(back, pixels);
  EXPECT_EQ(std::memcmp(backDac, dac, sizeof dac), 0);
}

TEST(Png, UnwritablePlaceIsAnErrorWithAReason) {
  std::vector<std::uint8_t> pixels(64000);
  VgaDacEntry dac[256]{};
  std::string error;
  EXPECT_FALSE(writeIndexedPng("/nonexistent-dir/x.png", pixels.data(), dac, 1.0, error));
  EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}

}  // namespace
