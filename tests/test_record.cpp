// The GIF and PNG recordings read back with their own libraries: pixels,
// six-bit palettes, delays, and the errors a recording gives.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numeric>
#include <vector>

#include "base/colour.h"
#include "machine/keyboard.h"
#include "machine/machine.h"
#include "machine/script.h"
#include "machine/vga.h"
#include "platform/pc.h"
#include "record/png.h"
#include "record/recorder.h"

namespace fs = std::filesystem;

namespace {

// Delays of a run at `fps` for `frames` frames, the last one included.
std::vector<int> gifDelays(double fps, int frames) {
  // When offer keeps a frame, d receives the delay of the kept frame before it. It is negative for
  // the first one, which has none before it, so each delay arrives one kept frame late.
  GifTimeline t;
  std::vector<int> delays;
  for (int i = 0; i < frames; ++i) {
    int d;
    if (t.offer(i / fps, d) && d >= 0) delays.push_back(d);
  }
  // The last kept frame has no successor to settle its delay, so it is asked for here. The list
  // then has one entry per kept frame.
  delays.push_back(t.finalDelay((frames - 1) / fps));
  return delays;
}

TEST(GifTimeline, FastRunsDropFramesEvenlyWithoutDrift) {
  // Frame 700 falls at exactly 10 s, and keeping 0, 2, ... 700 gives 351 frames. The sum below
  // leaves out the last entry, which is time after that frame.
  const auto at70 = gifDelays(70, 701);  // ten seconds
  EXPECT_EQ(at70.size(), 351u);          // every other frame kept
  for (int d : at70) EXPECT_GE(d, 2);
  // The kept frames' delays add up to the run's length, to the hundredth.
  EXPECT_EQ(std::accumulate(at70.begin(), at70.end() - 1, 0), 1000);

  const auto at50 = gifDelays(50, 100);  // exactly the shortest delay: nothing dropped
  EXPECT_EQ(at50.size(), 100u);
  // Frames 0.05 ms apart put 200 in each hundredth of a second, so nearly all are dropped, yet the
  // kept delays must still reach 100.
  const auto at20000 = gifDelays(20000, 20001);
  EXPECT_EQ(std::accumulate(at20000.begin(), at20000.end() - 1, 0), 100);
}

TEST(Png, IndexedRoundTripKeepsPixelsAndSixBitPalette) {
  std::vector<std::uint8_t> pixels(64000);
  // 7 is odd, so the values run through all 256 palette indices before repeating.
  for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
  VgaDacEntry dac[256];
  // Every component stays within 0 to 63, and red and green together make all 256 entries
  // different. Entry 70, for example, is 6, 17, 57.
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
  const struct {
    const char* path;
    const char* reason;
  } cases[] = {{"/nonexistent-dir/x.png", "No such file or directory"},
               {"/dev/full", "No space left on device"}};
  // The first path fails when the file is opened. The second opens, but its writes fail, so errors
  // that come late must be reported too.
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(writeIndexedPng(c.path, pixels.data(), dac, 1.0, error));
    EXPECT_EQ(error, '"' + std::string(c.path) + "\": " + c.reason);
  }
  EXPECT_TRUE(fs::exists("/dev/full"));  // a device named as the file is left alone
}

TEST(Png, ZoomMakesEveryPixelASquareOfItsColourAndRefusesWhatItCannotDo) {
  std::vector<std::uint8_t> pixels(64000);
  // Without i / 320 each row would start 192 further on modulo 256, and the picture would repeat
  // every four rows. With it the step is 193, so all 200 rows differ and a misplaced row shows.
  for (int i = 0; i < 64000; ++i) pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
  VgaDacEntry dac[256];
  for (int i = 0; i < 256; ++i)
    dac[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>(i >> 2), 7};
  const fs::path file =
      fs::temp_directory_path() / ("rz-zoom-" + std::to_string(getpid()) + ".png");
  for (const int zoom : {1, 3}) {
    SCOPED_TRACE(zoom);
    std::string error;
    ASSERT_TRUE(writeIndexedPng(file, pixels.data(), dac, 1.0, error, zoom)) << error;
    png_image png{};
    // libpng's simplified reader needs the version set before the begin call. The format must be
    // chosen before PNG_IMAGE_SIZE, which depends on it.
    png.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&png, file.c_str()));
    png.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(png));
    ASSERT_TRUE(png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr));
    ASSERT_EQ(png.width, 320u * zoom);
    ASSERT_EQ(png.height, 200u * zoom);
    int wrong = 0;
    for (int y = 0; y < 200 * zoom; ++y) {
      for (int x = 0; x < 320 * zoom; ++x) {
        // Integer division maps a zoomed pixel back to its source: at zoom 3, x = 5 and y = 4 give
        // column 1 of row 1, pixel 321.
        const VgaDacEntry& e = dac[pixels[y / zoom * 320 + x / zoom]];
        const std::uint8_t* got = &rgb[3 * (y * 320 * zoom + x)];
        wrong += got[0] != dacTo8(e.red) || got[1] != dacTo8(e.green) || got[2] != dacTo8(e.blue);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // The file must be gone before the refused zooms, or the check that they create nothing would
  // find this one.
  fs::remove(file);
  for (const int zoom : {0, kPngMaxZoom + 1}) {
    std::string error;
    EXPECT_FALSE(writeIndexedPng(file, pixels.data(), dac, 1.0, error, zoom)) << zoom;
    EXPECT_EQ(error, '"' + file.string() + "\": zoom out of range");
    EXPECT_FALSE(fs::exists(file)) << zoom;
  }
}

TEST(GifRecorder, FramesComeBackLosslessWithTheirColoursAndDelays) {
  // Screens at 0, 1/70 and 2/70 s, then one with new colours at 5/70 s: the
  // second is too close to the first and dropped, and the last carries a colour
  // map of its own.
  std::vector<std::uint8_t> memory(kVgaMemoryBytes);
  VgaAdapter vga{};
  // The adapter only points at the vector's storage, so later writes to memory are what the
  // recorder sees. The vector must not be resized meanwhile.
  vga.memory = memory.data();
  for (int i = 0; i < 256; ++i) vga.dac[i] = {static_cast<std::uint8_t>(i & 63), 0, 63};
  const fs::path file = fs::temp_directory_path() / ("rz-gif-" + std::to_string(getpid()) + ".gif");
  std::string error;
  auto recorder = Recorder::open(file.string(), error);
  ASSERT_TRUE(recorder) << error;
  std::vector<std::vector<std::uint8_t>> kept;
  for (int f = 0; f < 4; ++f) {
    for (int i = 0; i < 64000; ++i) memory[i] = static_cast<std::uint8_t>(i * (f + 1) + f);
    if (f == 3) vga.dac[5] = {1, 2, 3};
    // The clock starts at 1 s, not 0, so the delays checked below must be counted from the first
    // capture.
    recorder->capture(vga, 1.0 + (f == 3 ? 5 : f) / 70.0, false);
    // A copy is needed because the next round overwrites memory.
    if (f != 1) kept.emplace_back(memory.begin(), memory.begin() + 64000);
  }
  EXPECT_TRUE(recorder->capture(vga, 1.0 + 6 / 70.0, true));      // unchanged: not a frame
  ASSERT_TRUE(recorder->finish(1.0 + 6 / 70.0, error)) << error;  // the last one's slot ends
  EXPECT_EQ(recorder->framesWritten(), 3);

  int err = 0;
  GifFileType* gif = DGifOpenFileName(file.c_str(), &err);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, 3);
  // The starts round to 0, 3 (2.86) and 7 (7.14) hundredths, and their differences are the first
  // two delays.
  const int delays[] = {3, 4, 2};  // 0 -> 2/70 s -> 5/70 s, then the shortest
  for (int k = 0; k < 3; ++k) {
    const SavedImage& img = gif->SavedImages[k];
    EXPECT_EQ(std::memcmp(img.RasterBits, kept[k].data(), 64000), 0) << "frame " << k;
    GraphicsControlBlock gcb;
    DGifSavedExtensionToGCB(gif, k, &gcb);
    EXPECT_EQ(gcb.DelayTime, delays[k]) << "frame " << k;
  }
  // With no map of its own, the first image uses the file's global one, which must still hold the
  // colours from before entry 5 changed.
  EXPECT_EQ(gif->SavedImages[0].ImageDesc.ColorMap, nullptr);
  const ColorMapObject* own = gif->SavedImages[2].ImageDesc.ColorMap;
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->Colors[5].Red, dacTo8(1));
  EXPECT_EQ(own->Colors[5].Blue, dacTo8(3));
  EXPECT_EQ(gif->SColorMap->Colors[7].Red, dacTo8(7));
  EXPECT_EQ(gif->SColorMap->Colors[7].Blue, 255);
  // Closing frees the saved images and colour maps, so own and the image data must not be used
  // after this.
  DGifCloseFile(gif, &err);
  fs::remove(file);
}

}  // namespace
