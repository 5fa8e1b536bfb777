// The picture a web page hands the module: PCX files taken as --picture takes
// them, decoded pictures held to the converter's limits before any room is
// taken, and the page's own reasons passed on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/pcxwrite.h"
#include "start/test_pcx_page_picture.h"

namespace {

// The pixel values run from 0 to 250, so those from 192 up have both top bits set and exercise the
// run escape of PCX. 251 does not divide 320, so each row starts on a different value and a
// shifted or repeated row would show in a comparison.
std::vector<std::uint8_t> shippedLikePcx() {
  std::vector<std::uint8_t> image(64000), palette(768);
  for (int i = 0; i < 64000; ++i) image[i] = static_cast<std::uint8_t>(i % 251);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
  return pcxEncode(image.data(), palette.data());
}

TestPcxPagePicture pcxPicture(std::vector<std::uint8_t> bytes) {
  TestPcxPagePicture p;
  p.kind = TestPcxPagePicture::Kind::Pcx;
  p.bytes = std::move(bytes);
  return p;
}

// Read back as the program's loader reads it: the pixels, the palette's six bits.
void loadLikeTheProgram(const std::vector<std::uint8_t>& pcx, std::vector<std::uint8_t>& pixels,
                        std::vector<std::uint8_t>& palette) {
  // Needs at least 768 bytes: the subtraction in the loop's bound is unsigned and would wrap on a
  // shorter file.
  pixels.clear();
  for (std::size_t at = 128; pixels.size() < 64000 && at < pcx.size() - 768;) {
    std::size_t count = 1;
    std::uint8_t value = pcx[at++];
    // Both top bits set mark a run, with its length in the low six: 0xC3 0x07 gives three sevens.
    // The pixel count is tested only between runs, so a run crossing the end leaves more than
    // 64000 pixels for the caller to notice.
    if ((value & 0xC0) == 0xC0) count = value & 0x3F, value = pcx[at++];
    pixels.insert(pixels.end(), count, value);
  }
  palette.assign(pcx.end() - 768, pcx.end());
  for (std::uint8_t& v : palette) v >>= 2;
}

// Both files are decoded before they are compared, so the bytes may be packed differently as long
// as the picture is the same.
TEST(PagePicture, APcxFileTheLoaderReadsAsItIsStaysAsItIs) {
  const std::vector<std::uint8_t> file = shippedLikePcx();
  std::vector<std::uint8_t> pcx;
  std::string error;
  ASSERT_TRUE(testPcxPageToPcx(pcxPicture(file), {}, pcx, error)) << error;
  std::vector<std::uint8_t> pixels, palette, wantPixels, wantPalette;
  loadLikeTheProgram(pcx, pixels, palette);
  loadLikeTheProgram(file, wantPixels, wantPalette);
  EXPECT_EQ(pixels, wantPixels);
  EXPECT_EQ(palette, wantPalette);
}

TEST(PagePicture, OtherPcxFilesAreConvertedOrRefusedWithTheDecodersReason) {
  // 4 bits a pixel in the EGA's 16 colours (version 3): converted, as --picture converts it.
  std::vector<std::uint8_t> fourBits = shippedLikePcx();
  // Only the 128-byte header is kept; the fields that differ are patched below and new pixel data
  // follows.
  fourBits.resize(128);
  fourBits[1] = 3;
  fourBits[3] = 4;
  fourBits[66] = 160;  // 160 bytes a line, 320 pixels
  fourBits[67] = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 160; ++x) {
      // A run of one before each byte, since some would otherwise read as run marks: colour 12
      // gives 12 * 17 = 204, or 0xCC.
      fourBits.push_back(0xC1);
      fourBits.push_back(static_cast<std::uint8_t>((x / 10 % 16) * 17));  // two pixels a byte
    }
  std::vector<std::uint8_t> pcx;
  std::string error;
  ASSERT_TRUE(testPcxPageToPcx(pcxPicture(fourBits), {}, pcx, error)) << error;
  std::vector<std::uint8_t> pixels, palette;
  loadLikeTheProgram(pcx, pixels, palette);
  ASSERT_EQ(pixels.size(), 64000u);
  // Its stripes of twenty pixels, each its own colour of the sixteen.
  for (int x = 10; x < 320; x += 20) {
    // Samples the middle of each stripe on row 100 and compares colours, not palette indices. The
    // last one, x = 310, wraps round to x = 10.
    const std::uint8_t* here = &palette[3 * pixels[100 * 320 + x]];
    const std::uint8_t* next = &palette[3 * pixels[100 * 320 + (x + 20) % 320]];
    EXPECT_FALSE(std::equal(here, here + 3, next)) << "stripes at " << x;
  }

  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* reason;
  };
  std::vector<std::uint8_t> noPalette = shippedLikePcx();
  // Past the 128-byte header, yet shorter than the 768 bytes of a palette alone.
  noPalette.resize(600);
  std::vector<std::uint8_t> cutInHeader = shippedLikePcx();
  cutInHeader.resize(127);
  const Case cases[] = {
      {"cut inside the header", cutInHeader, "ends inside its header"},
      {"no room for the palette", noPalette, "no room for its 256-colour palette"},
  };
  for (const Case& c : cases) {
    // Emptied first, as the earlier conversion filled it; the check below then shows that a
    // refusal writes nothing.
    pcx.clear();
    EXPECT_FALSE(testPcxPageToPcx(pcxPicture(c.file), {}, pcx, error)) << c.what;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    EXPECT_TRUE(pcx.empty()) << c.what;
  }
}

TEST(PagePicture, RoomForDecodedPixelsOnlyWithinTheConvertersLimits) {
  struct Case {
    long width, height;
    const char* reason;  // null: room is made
  };
  const Case cases[] = {
      {3, 2, nullptr},
      {kPictureMaxSide, 1, nullptr},
      {0, 200, "without pixels"},
      {320, -1, "without pixels"},
      {kPictureMaxSide + 1, 1, "too large"},
      {8193, 8193, "too large"},  // each side allowed, the pixels not
  };
  for (const Case& c : cases) {
    TestPcxPagePicture p;
    std::string error;
    const bool made = testPcxPageMakeRoom(p, c.width, c.height, error);
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
    if (!c.reason) {
      ASSERT_TRUE(made) << what << ": " << error;
      EXPECT_EQ(p.kind, TestPcxPagePicture::Kind::Decoded) << what;
      // Four bytes a pixel: 3 x 2 takes 24.
      EXPECT_EQ(p.bytes.size(), static_cast<std::size_t>(4 * c.width * c.height)) << what;
    } else {
      EXPECT_FALSE(made) << what;
      EXPECT_NE(error.find(c.reason), std::string::npos) << what << ": " << error;
      // A refused size must leave the buffer unallocated, not merely report an error.
      EXPECT_TRUE(p.bytes.empty()) << what;
    }
  }
}

TEST(PagePicture, ThePagesOwnReasonIsTheMessage) {
  TestPcxPagePicture failed;
  failed.kind = TestPcxPagePicture::Kind::Failed;
  failed.failure = "not found";
  std::vector<std::uint8_t> pcx;
  std::string error;
  EXPECT_FALSE(testPcxPageToPcx(failed, {}, pcx, error));
  EXPECT_EQ(error, "not found");
  // A picture left as constructed is refused too, and its message replaces the one already in the
  // string.
  EXPECT_FALSE(testPcxPageToPcx(TestPcxPagePicture{}, {}, pcx, error));
  EXPECT_EQ(error, "the page handed over no picture");
}

}  // namespace
