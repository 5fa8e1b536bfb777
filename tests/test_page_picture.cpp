// The picture a web page hands the module: the PCX files the program's loader
// would refuse are said before it starts, in the page's words, and decoded
// pictures are held to the converter's limits before any room is taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/start/page_picture.h"
#include "tools/pcxwrite.h"

namespace {

std::vector<std::uint8_t> shippedLikePcx() {
  std::vector<std::uint8_t> image(64000), palette(768);
  for (int i = 0; i < 64000; ++i) image[i] = static_cast<std::uint8_t>(i % 251);
  for (int i = 0; i < 768; ++i) palette[i] = static_cast<std::uint8_t>(i % 64);
  return pcxEncode(image.data(), palette.data());
}

PagePicture pcxPicture(std::vector<std::uint8_t> bytes) {
  PagePicture p;
  p.kind = PagePicture::Kind::Pcx;
  p.bytes = std::move(bytes);
  return p;
}

TEST(PagePicture, APcxFileGoesToTheProgramByteForByte) {
  const std::vector<std::uint8_t> file = shippedLikePcx();
  std::vector<std::uint8_t> pcx;
  std::string error;
  ASSERT_TRUE(pagePictureToPcx(pcxPicture(file), {}, pcx, error)) << error;
  EXPECT_EQ(pcx, file);
}

TEST(PagePicture, APcxFileTheLoaderWouldRefuseIsRefusedWithItsReason) {
  struct Case {
    const char* what;
    std::vector<std::uint8_t> file;
    const char* reason;
  };
  std::vector<std::uint8_t> fourBits = shippedLikePcx();
  fourBits[3] = 4;
  std::vector<std::uint8_t> noPalette = shippedLikePcx();
  noPalette.resize(600);
  std::vector<std::uint8_t> cutInHeader = shippedLikePcx();
  cutInHeader.resize(127);
  const Case cases[] = {
      {"cut inside the header", cutInHeader, "shorter than its 128-byte header"},
      {"4 bits per pixel", fourBits, "a PCX file of 4 bits per pixel"},
      {"no room for the palette", noPalette, "shorter than the 768-byte palette"},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> pcx;
    std::string error;
    EXPECT_FALSE(pagePictureToPcx(pcxPicture(c.file), {}, pcx, error)) << c.what;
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
    PagePicture p;
    std::string error;
    const bool made = pagePictureMakeRoom(p, c.width, c.height, error);
    const std::string what = std::to_string(c.width) + " x " + std::to_string(c.height);
    if (!c.reason) {
      ASSERT_TRUE(made) << what << ": " << error;
      EXPECT_EQ(p.kind, PagePicture::Kind::Decoded) << what;
      EXPECT_EQ(p.bytes.size(), static_cast<std::size_t>(4 * c.width * c.height)) << what;
    } else {
      EXPECT_FALSE(made) << what;
      EXPECT_NE(error.find(c.reason), std::string::npos) << what << ": " << error;
      EXPECT_TRUE(p.bytes.empty()) << what;
    }
  }
}

TEST(PagePicture, ThePagesOwnReasonIsTheMessage) {
  PagePicture failed;
  failed.kind = PagePicture::Kind::Failed;
  failed.failure = "not found";
  std::vector<std::uint8_t> pcx;
  std::string error;
  EXPECT_FALSE(pagePictureToPcx(failed, {}, pcx, error));
  EXPECT_EQ(error, "not found");
  EXPECT_FALSE(pagePictureToPcx(PagePicture{}, {}, pcx, error));
  EXPECT_EQ(error, "the page handed over no picture");
}

}  // namespace
