// The gallery's programs run headless and recorded: a few frames of each
// checked pixel for pixel, DAC entry for entry, against the plain version of
// its effect (tests/oracle/gallery_reference.h), and those frames' golden
// hashes, so that every machine and every build draws these very bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "oracle/gallery_reference.h"
#include "picture_in.h"
#include "program_run.h"
#include "record/png.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 100;

struct Case {
  const char* effect;  // its source and its plain version; the program is rotozoom-EFFECT
  bool showsPicture;   // opens test.pcx
  std::map<int, std::uint64_t> golden;  // frame number to the hash of its screen
};

const Case kCases[] = {
    {"plasma",
     false,
     {{0, 0x574559e0998eef7aull},
      {1, 0x2c001a2a529ec5d2ull},
      {50, 0x3f2fa2fa2f2ace8eull},
      {99, 0xdb63b88c5654082full}}},
    {"fire",
     false,
     {{0, 0x4efe723af0d3ade5ull},
      {1, 0xe0e6d17be7b6e585ull},
      {50, 0x758ccb23e3934d48ull},
      {99, 0x12ec3d5bf7d60d6cull}}},
    {"tunnel",
     true,
     {{0, 0x85c2226b0e5d453bull},
      {1, 0x1dbfe6ff0156f97cull},
      {50, 0x1bcaab2ce2476bf7ull},
      {99, 0x1d7d0d383209522dull}}},
    {"stars",
     false,
     {{0, 0xb38c755659e87efcull},
      {1, 0x94f086e3c695a2ceull},
      {50, 0xbfe4c1db4763883aull},
      {99, 0x5897d881ac97d790ull}}},
    {"twister",
     true,
     {{0, 0xf136a0bb658bd1a5ull},
      {1, 0x53a1cf925f71216cull},
      {50, 0x99441b6b2acaf50dull},
      {99, 0x338e8d59d9274b3dull}}},
};

// Named in the test's listing by its effect, not its bytes.
void PrintTo(const Case& c, std::ostream* os) {
  *os << c.effect;
}

// The installed command: the effect's word alone could be another program's.
std::string programOf(const Case& c) {
  return std::string("rotozoom-") + c.effect;
}

std::string binaryOf(const std::string& program) {
  return ROTOZOOM_GALLERY_DIR "/" + program;
}

class Gallery : public ShippedPictureFolder, public ::testing::WithParamInterface<Case> {};

TEST_P(Gallery, DrawsItsEffectsFramesExactly) {
  const Case& c = GetParam();
  fs::create_directories(dir / "frames");
  const ProgramRun r = runProgram(binaryOf(programOf(c)),
                                  {"--display", "none", "--fps", "0", "--frames",
                                   std::to_string(kFrames), "--record", "frames/%04d.png"},
                                  dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");

  std::uint8_t palette[768];
  std::uint8_t* picture = loadTestPcxIn(dir, palette);
  ASSERT_NE(picture, nullptr);
  gfxInitTables();
  const auto effect = gallery::effectNamed(c.effect, picture, palette);
  std::free(picture);
  ASSERT_NE(effect, nullptr);

  gallery::Screen want, got;
  for (int t = 0; t < kFrames; ++t) {
    effect->step();
    const auto golden = c.golden.find(t);
    if (golden == c.golden.end()) continue;
    effect->draw(want);
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", t);
    VgaDacEntry dac[256];
    std::string error;
    ASSERT_TRUE(readIndexedPng((dir / "frames" / name).string(), got.pixels.data(), dac, error))
        << error;
    for (int k = 0; k < 256; ++k) {
      got.dac[3 * k] = dac[k].red;
      got.dac[3 * k + 1] = dac[k].green;
      got.dac[3 * k + 2] = dac[k].blue;
    }
    int first = 0;
    while (first < 64000 && got.pixels[first] == want.pixels[first]) ++first;
    EXPECT_EQ(first, 64000) << "frame " << t << ": first difference at column " << first % 320
                            << ", row " << first / 320;
    EXPECT_EQ(std::memcmp(got.dac, want.dac, 768), 0) << "frame " << t << ": the DAC";
    EXPECT_EQ(gallery::hashOf(want), golden->second)
        << "frame " << t << std::hex << ": the plain version's hash 0x" << gallery::hashOf(want);
  }
}

// The machine's messages name the program; the two that show the picture say
// when it is missing, as the demonstration does.
TEST_P(Gallery, SpeaksByItsNameAndNeedsOnlyItsPicture) {
  const std::string program = programOf(GetParam());
  const ProgramRun help = runProgram(binaryOf(program), {"--help"}, dir);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: " + program + " [--display", 0), 0u) << help.out;
  const ProgramRun version = runProgram(binaryOf(program), {"--version"}, dir);
  EXPECT_EQ(version.out, program + " (on rotozoom " ROTOZOOM_VERSION ")\n");
  const ProgramRun bad = runProgram(binaryOf(program), {"--bogus"}, dir);
  EXPECT_EQ(bad.status, 2);
  EXPECT_EQ(bad.err.rfind(program + ": unknown option '--bogus'\n", 0), 0u) << bad.err;

  // Without a test.pcx, the shipped picture where the program finds one (in
  // its build tree); a copy of the program elsewhere finds none, and those
  // that need a picture say so.
  fs::remove(dir / "test.pcx");
  const ProgramRun bare =
      runProgram(binaryOf(program), {"--display", "none", "--frames", "3"}, dir);
  EXPECT_EQ(bare.status, 0) << bare.err;
  fs::create_directories(dir / "elsewhere");
  const fs::path copy = dir / "elsewhere" / program;
  fs::copy_file(binaryOf(program), copy, fs::copy_options::overwrite_existing);
  const ProgramRun loose = runProgram(copy.string(), {"--display", "none", "--frames", "3"}, dir);
  if (GetParam().showsPicture) {
    if (loose.status == 0 && loose.err.empty())
      GTEST_SKIP() << "a shipped picture is installed where this build installs";
    EXPECT_EQ(loose.status, 1);
    EXPECT_EQ(loose.err.rfind(program + ": cannot load \"test.pcx\"", 0), 0u) << loose.err;
  } else {
    EXPECT_EQ(loose.status, 0) << loose.err;
  }
}

// A --picture is converted before the program runs, whichever it is: one that
// cannot be is refused by all, and one that a program never opens is named
// as unused once the run is over, with the status of a good run.
TEST_P(Gallery, SaysWhenItsPictureGoesUnused) {
  const std::string program = programOf(GetParam());
  fs::copy_file(dir / "test.pcx", dir / "mine.pcx");
  const ProgramRun good = runProgram(
      binaryOf(program), {"--display", "none", "--frames", "3", "--picture", "mine.pcx"}, dir);
  EXPECT_EQ(good.status, 0) << good.err;
  const std::string unused =
      program + ": --picture \"mine.pcx\" was not used: this program opens no picture\n";
  EXPECT_EQ(good.err, GetParam().showsPicture ? "" : unused);

  std::FILE* bad = std::fopen((dir / "bad.png").c_str(), "wb");
  ASSERT_NE(bad, nullptr);
  std::fputs("not a picture\n", bad);
  std::fclose(bad);
  const ProgramRun refused = runProgram(
      binaryOf(program), {"--display", "none", "--frames", "3", "--picture", "bad.png"}, dir);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind(program + ": cannot show \"bad.png\": ", 0), 0u) << refused.err;
}

INSTANTIATE_TEST_SUITE_P(Effects, Gallery, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.effect); });

}  // namespace
