// The example program run headless, its frames checked against the fade and
// cycle arithmetic: each frame's DAC is what the step before it must show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "palette_show.h"
#include "picture_in.h"
#include "program_run.h"
#include "record/png.h"

namespace fs = std::filesystem;

namespace {

using Palette = std::vector<std::uint8_t>;  // 768 six-bit intensities

struct Frame {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
  VgaDacEntry dac[256];
};

Palette level(const Palette& p, int j) {
  Palette out(768);
  for (int i = 0; i < 768; ++i) out[i] = static_cast<std::uint8_t>(p[i] * j / 32);
  return out;
}

// Entries first..first + count - 1 of `p` moved `by` places down (left), wrapping.
Palette turned(const Palette& p, int first, int count, int by) {
  Palette out = p;
  for (int i = 0; i < count; ++i) {
    const int from = first + ((i + by) % count + count) % count;
    std::memcpy(&out[3 * (first + i)], &p[3 * from], 3);
  }
  return out;
}

// What the DAC showed in a recorded frame (read back as six-bit entries):
// entries 0..`entries` - 1 compared.
::testing::AssertionResult shows(const Frame& f, const Palette& p, int entries = 256) {
  for (int e = 0; e < entries; ++e) {
    const VgaDacEntry want{p[3 * e], p[3 * e + 1], p[3 * e + 2]};
    const VgaDacEntry& got = f.dac[e];
    if (got.red != want.red || got.green != want.green || got.blue != want.blue)
      return ::testing::AssertionFailure() << "entry " << e << " is " << int(got.red) << ","
                                           << int(got.green) << "," << int(got.blue);
  }
  return ::testing::AssertionSuccess();
}

class Example : public ShippedPictureFolder {};

TEST_F(Example, FadesCyclesSavesLoadsAndFadesOutOneStepAFrame) {
  fs::create_directories(dir / "frames");
  const ProgramRun r = runProgram(
      ROTOZOOM_EXAMPLE_BINARY,
      {"--display", "none", "--fps", "0", "--frames", "100000", "--record", "frames/%04d.png"},
      dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(fs::exists(dir / kPaletteFile));  // the palette file is tidied away

  auto frameFile = [&](int i) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", i);
    return dir / "frames" / name;
  };
  std::vector<Frame> frames;
  for (int i = 0; fs::exists(frameFile(i)); ++i) {
    frames.emplace_back();
    std::string error;
    ASSERT_TRUE(readIndexedPng(frameFile(i).string(), frames.back().pixels.data(),
                               frames.back().dac, error))
        << error;
  }
  const int fadeFrames = kFadeLevels + 1;
  ASSERT_EQ(static_cast<int>(frames.size()),
            fadeFrames + kCycleFrames + kDarkFrames + 1 + fadeFrames);

  Palette picture(768);
  std::vector<std::uint8_t> pixels(64000);
  std::uint8_t* image = loadTestPcxIn(dir, picture.data());
  ASSERT_NE(image, nullptr);
  std::memcpy(pixels.data(), image, 64000);
  std::free(image);

  int k = 0;
  for (int j = 0; j <= kFadeLevels; ++j, ++k) {
    ASSERT_EQ(frames[k].pixels, pixels) << "frame " << k;
    ASSERT_TRUE(shows(frames[k], level(picture, j))) << "fade-in level " << j;
  }
  Palette cycled = picture;
  for (int step = 1; step <= kCycleFrames; ++step, ++k) {
    const int centreSteps =
        (step + 3) / 4;  // the centre moves on every fourth step, first one included
    cycled = turned(turned(picture, kWheelFirst, kWheelEntries, step), kCentreFirst, kCentreEntries,
                    -centreSteps);
    // A cycle shows entries 0..254; entry 255 keeps what the fade left there.
    ASSERT_TRUE(shows(frames[k], cycled, 255)) << "cycle step " << step;
  }
  for (int i = 0; i < kDarkFrames; ++i, ++k) ASSERT_TRUE(shows(frames[k], Palette(768, 0))) << k;
  ASSERT_TRUE(shows(frames[k++], cycled)) << "the palette loaded back from its file";
  for (int j = kFadeLevels; j >= 0; --j, ++k)
    ASSERT_TRUE(shows(frames[k], level(cycled, j))) << "fade-out level " << j;
}

// The palette's file is the show's own, in a folder it makes for itself: a
// file of the same name in the user's folder (a link, one that may not be
// written) is left as it was, and shows side by side in one folder each
// succeed. Nothing of theirs stays behind.
TEST_F(Example, ThePaletteFileIsItsOwnAndTheUsersFilesAreLeftAlone) {
  const fs::path mine = dir / kPaletteFile, target = dir / "target.pal";
  const struct {
    const char* what;
    bool link;
    fs::perms perms;
  } cases[] = {
      {"a file", false, fs::perms::owner_read | fs::perms::owner_write},
      {"a read-only file", false, fs::perms::owner_read},
      {"a link", true, fs::perms::owner_read | fs::perms::owner_write},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = c.link ? target : mine;
    { std::ofstream(file) << "the user's"; }
    fs::permissions(file, c.perms);
    if (c.link) fs::create_symlink(target.filename(), mine);
    const ProgramRun r = runProgram(ROTOZOOM_EXAMPLE_BINARY,
                                    {"--display", "none", "--fps", "0", "--frames", "100000"}, dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(fs::is_symlink(mine), c.link);
    EXPECT_EQ(slurpFile(file), "the user's");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, c.perms);
    fs::remove(mine);
    fs::remove(target);
  }

  // Eight at once, at the monitor's pace, so that they overlap.
  const ProgramRun together = runProgram(
      "/bin/sh",
      {"-c",
       "pids=; for i in 1 2 3 4 5 6 7 8; do \"$0\" --display none --fps 70 --frames 100000 2> "
       "err$i.txt & "
       "pids=\"$pids $!\"; done; failed=0; for p in $pids; do wait $p || failed=$((failed + 1)); "
       "done; cat err?.txt >&2; rm err?.txt; exit $failed",
       ROTOZOOM_EXAMPLE_BINARY},
      dir);
  EXPECT_EQ(together.status, 0) << together.status << " of 8 failed: " << together.err;
  std::vector<std::string> left;
  for (auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"stderr.txt", "stdout.txt", "test.pcx"}));
}

TEST_F(Example, KeyEndsItAtOnce) {
  const ProgramRun r = runProgram(ROTOZOOM_EXAMPLE_BINARY,
                                  {"--display", "none", "--fps", "0", "--frames", "5"}, dir);
  EXPECT_EQ(r.status, 0) << r.err;
}

// Without a test.pcx it shows the shipped picture; a copy outside the build
// tree finds none and says so.
TEST_F(Example, MissingPictureSaysSo) {
  fs::remove(dir / "test.pcx");
  const ProgramRun shipped =
      runProgram(ROTOZOOM_EXAMPLE_BINARY, {"--display", "none", "--frames", "5"}, dir);
  EXPECT_EQ(shipped.status, 0) << shipped.err;
  EXPECT_EQ(shipped.err, "");
  fs::create_directories(dir / "elsewhere");
  fs::copy_file(ROTOZOOM_EXAMPLE_BINARY, dir / "elsewhere/palette_show");
  const ProgramRun r = runProgram((dir / "elsewhere/palette_show").string(),
                                  {"--display", "none", "--frames", "5"}, dir);
  if (r.status == 0 && r.err.empty())
    GTEST_SKIP() << "a shipped picture is installed where this build installs";
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("cannot load \"test.pcx\""), std::string::npos) << r.err;
}

// The machine's own messages name the program that was started, not the demonstration.
TEST_F(Example, MachineMessagesCarryItsName) {
  const ProgramRun bad = runProgram(ROTOZOOM_EXAMPLE_BINARY, {"--bogus"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err,
            "palette_show: unknown option '--bogus'\n"
            "Try 'palette_show --help' for more information.\n");
  const ProgramRun help = runProgram(ROTOZOOM_EXAMPLE_BINARY, {"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: palette_show [--display", 0), 0u) << help.out;
  // Its own screenshots' names, and none of the demonstration's wording.
  EXPECT_NE(help.out.find("palette_show-NNNN.png"), std::string::npos) << help.out;
  for (const char* demonstrations :
       {"rotozoom-NNNN", "the picture 2 s", "a key starts the animation"})
    EXPECT_EQ(help.out.find(demonstrations), std::string::npos) << demonstrations;
  const ProgramRun version = runProgram(ROTOZOOM_EXAMPLE_BINARY, {"--version"}, dir);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "palette_show (on rotozoom " ROTOZOOM_VERSION ")\n");
}

}  // namespace
