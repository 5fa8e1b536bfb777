// Files written by other encoders, each compared with the picture it was made
// from (tests/fixtures/make-fixtures.sh made them). When a picture differs,
// the loaded one is saved as <fixture>-ACTUAL.png beside the test for a look.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "gfx/pcxpath.h"
#include "record/png.h"

namespace {

struct Rgb8 {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // three bytes a pixel, row after row
};

Rgb8 readPng(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  Rgb8 picture;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return picture;
  png.format = PNG_FORMAT_RGB;
  picture.rgb.resize(PNG_IMAGE_SIZE(png));
  if (png_image_finish_read(&png, nullptr, picture.rgb.data(), 0, nullptr)) {
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
  }
  png_image_free(&png);
  return picture;
}

// How a file's rows land in the loader's stream of 320 x 200 pixels.
enum class Layout {
  Rows320,     // one 8-bit plane, 320 pixels a line: the picture itself
  PaddedOdd,   // 319 pixels and a padding byte a line: rows stay in place, column 319 is padding
  PackedOdd,   // 319 pixels a line, no padding: each row starts one pixel earlier than the last
  ThreePlanes  // red, green and blue lines one after the other: intensities, not indices
};

struct Fixture {
  const char* file;
  const char* source;
  Layout layout;
  int width = 320, height = 200;  // of the encoded picture: the source's top left corner
};

void PrintTo(const Fixture& f, std::ostream* os) {
  *os << f.file;
}

class Interop : public ::testing::TestWithParam<Fixture> {};

TEST_P(Interop, ReadsWhatTheEncoderWrote) {
  const Fixture& f = GetParam();
  const std::string dir = ROTOZOOM_FIXTURES;
  const Rgb8 source = readPng(dir + "/" + f.source);
  ASSERT_GT(source.width, 0) << "cannot read " << f.source;
  std::uint8_t palette[768];
  std::string why;  // the fixtures' folder may be deeper than the loader's 68 characters
  std::unique_ptr<std::uint8_t, decltype(&std::free)> image(
      pcxLoadPath(dir + "/" + f.file, nullptr, palette, &why), &std::free);
  ASSERT_TRUE(image) << why;
  const std::uint8_t* pixels = image.get();

  int wrong = 0;
  auto expectColour = [&](int index, int x, int y) {
    const std::uint8_t* want = &source.rgb[3 * (y * source.width + x)];
    const std::uint8_t* got = &palette[3 * pixels[index]];
    // The trailer's eight bits become the DAC's six.
    if (got[0] != want[0] >> 2 || got[1] != want[1] >> 2 || got[2] != want[2] >> 2) ++wrong;
  };
  switch (f.layout) {
    case Layout::Rows320:
      ASSERT_EQ(source.width, 320);
      for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) expectColour(y * 320 + x, x, y);
      }
      break;
    case Layout::PaddedOdd:
      for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) expectColour(y * 320 + x, x, y);
        if (pixels[y * 320 + 319] != 0) ++wrong;
      }
      break;
    case Layout::PackedOdd:
      for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) expectColour(y * f.width + x, x, y);
      }
      break;
    case Layout::ThreePlanes:
      for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 320; ++x) {
          for (int plane = 0; plane < 3; ++plane) {
            if (pixels[(3 * y + plane) * 320 + x] != source.rgb[3 * (y * 320 + x) + plane]) ++wrong;
          }
        }
      }
      break;
  }
  EXPECT_EQ(wrong, 0) << "pixels that differ from " << f.source;
  if (wrong != 0) {
    VgaDacEntry dac[256];
    for (int k = 0; k < 256; ++k) dac[k] = {palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]};
    std::string error;
    writeIndexedPng(std::string(f.file) + "-ACTUAL.png", pixels, dac, 1.0, error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Encoders, Interop,
    ::testing::Values(Fixture{"im-palette.pcx", "source.png", Layout::Rows320},
                      Fixture{"im-grey.pcx", "grey.png", Layout::Rows320},
                      Fixture{"im-odd.pcx", "source.png", Layout::PackedOdd, 319, 199},
                      Fixture{"im-grey-planes.pcx", "grey.png", Layout::ThreePlanes},
                      Fixture{"pil-palette.pcx", "source.png", Layout::Rows320},
                      Fixture{"pil-grey.pcx", "grey.png", Layout::Rows320},
                      Fixture{"pil-odd.pcx", "source.png", Layout::PaddedOdd, 319, 199}),
    [](const auto& info) {
      std::string name = info.param.file;
      name = name.substr(0, name.find('.'));
      for (char& c : name) c = c == '-' ? '_' : c;
      return name;
    });

}  // namespace
