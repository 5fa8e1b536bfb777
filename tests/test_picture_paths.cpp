// The converter's own path through a picture: the streaming resampler
// against its plain oracle, and photographs turned upright by their EXIF
// orientation, in JPEG and PNG files made here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/colour.h"
#include "oracle/picture_writers.h"
#include "oracle/resample_reference.h"
#include "oracle/synthetic_picture.h"
#include "picture/exif.h"
#include "picture/picture.h"
#include "picture/resample.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes rgbaOf(const Bytes& rgb) {
  Bytes rgba(rgb.size() / 3 * 4);
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    std::memcpy(&rgba[4 * i], &rgb[3 * i], 3);
    rgba[4 * i + 3] = static_cast<std::uint8_t>(255 - i % 7 * 20);  // some alpha to lay over black
  }
  return rgba;
}

// The resampler, fed a row at a time, against the filter summed plainly over
// every source pixel: a few sizes, up and down, both fits' kinds of
// placement, and crops that start between pixels.
TEST(Resampler, MatchesThePlainFilter) {
  struct Case {
    int width, height;
    double sx, sy, sw, sh;
    int dw, dh;
    double worst;  // in linear light, the largest difference allowed (the sums are in floats)
  } const cases[] = {
      {320, 200, 0, 0, 320, 200, 320, 200, 1e-5},         // the screen's own size: untouched
      {97, 61, 0, 0, 97, 61, 320, 200, 1e-5},             // enlarged
      {640, 480, 0, 40, 640, 400, 320, 200, 1e-5},        // halved, the cover crop
      {1001, 333, 233.7, 0, 532.8, 333, 320, 200, 1e-5},  // an odd crop between pixels
      {800, 500, 0, 0, 800, 500, 320, 146, 1e-5},         // contain: bars above and below
      {4000, 250, 0, 0, 4000, 250, 320, 20, 1e-5},        // shrunk 12.5 times: the filter widened
      // Blocks of two averaged before the filter (an eighth of a step): a
      // little softer than the plain filter, never far from it.
      {5400, 400, 0, 0, 5400, 400, 320, 24, 0.02},
      {5301, 611, 17.25, 3.5, 5200.5, 590.3, 320, 36, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.width << " x " << c.height << " onto " << c.dw << " x " << c.dh);
    const Bytes rgba = rgbaOf(syntheticPhoto(c.width, c.height, 7));
    PictureResampler r({c.sx, c.sw, c.width, c.dw}, {c.sy, c.sh, c.height, c.dh});
    for (int y = 0; y < c.height; ++y) r.row(&rgba[4 * static_cast<std::size_t>(y) * c.width], 4);
    const std::vector<float> got = r.result();
    const std::vector<double> want = reference::resampleLanczos(rgba.data(), c.width, c.height,
                                                                c.sx, c.sy, c.sw, c.sh, c.dw, c.dh);
    ASSERT_EQ(got.size(), want.size());
    double worst = 0, squares = 0;
    for (std::size_t k = 0; k < want.size(); ++k) {
      const double d = std::fabs(got[k] - want[k]);
      worst = std::max(worst, d);
      squares += d * d;
    }
    EXPECT_LE(worst, c.worst);
    EXPECT_LE(std::sqrt(squares / want.size()), c.worst / 4);
  }
}

// EXIF data holding one orientation tag, in either byte order.
Bytes exifWith(int orientation, bool bigEndian) {
  auto u16 = [&](unsigned v) {
    return bigEndian ? Bytes{static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)}
                     : Bytes{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)};
  };
  Bytes t = bigEndian ? Bytes{'M', 'M'} : Bytes{'I', 'I'};
  auto add = [&](const Bytes& b) { t.insert(t.end(), b.begin(), b.end()); };
  add(u16(42));
  add(bigEndian ? Bytes{0, 0, 0, 8} : Bytes{8, 0, 0, 0});
  add(u16(2));  // two entries: another tag first, then the orientation
  add(u16(0x010F)), add(u16(2)), add(bigEndian ? Bytes{0, 0, 0, 4} : Bytes{4, 0, 0, 0});
  add({'c', 'a', 'm', 0});
  add(u16(0x0112)), add(u16(3)), add(bigEndian ? Bytes{0, 0, 0, 1} : Bytes{1, 0, 0, 0});
  add(u16(static_cast<unsigned>(orientation))), add({0, 0});
  add({0, 0, 0, 0});
  return t;
}

// A JPEG with an APP1 segment of EXIF data behind its start marker.
Bytes withJpegExif(const Bytes& jpeg, const Bytes& tiff) {
  Bytes segment = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  segment.insert(segment.end(), tiff.begin(), tiff.end());
  segment[2] = static_cast<std::uint8_t>((segment.size() - 2) >> 8);
  segment[3] = static_cast<std::uint8_t>(segment.size() - 2);
  segment.insert(segment.begin(), jpeg.begin(), jpeg.begin() + 2);
  segment.insert(segment.end(), jpeg.begin() + 2, jpeg.end());
  return segment;
}

std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFF;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320 ^ (c >> 1) : c >> 1;
  }
  return ~c;
}

// A PNG with an eXIf chunk behind its header chunk.
Bytes withPngExif(const Bytes& png, const Bytes& tiff) {
  Bytes chunk = {0, 0, 0, 0, 'e', 'X', 'I', 'f'};
  for (int k = 0; k < 4; ++k) chunk[k] = static_cast<std::uint8_t>(tiff.size() >> (24 - 8 * k));
  chunk.insert(chunk.end(), tiff.begin(), tiff.end());
  const std::uint32_t crc = crc32(chunk.data() + 4, chunk.size() - 4);
  for (int k = 0; k < 4; ++k) chunk.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * k)));
  Bytes out(png.begin(), png.begin() + 33);  // the signature and IHDR
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + 33, png.end());
  return out;
}

class Orientation : public ::testing::Test {
 protected:
  fs::path dir, cwd;
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "rz-orient-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    cwd = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(cwd);
    fs::remove_all(dir);
  }
};

// The colours the screen shows, pixel by pixel.
Bytes shown(const ScreenPicture& p) {
  Bytes out(3 * 64000);
  for (int i = 0; i < 64000; ++i)
    for (int c = 0; c < 3; ++c) out[3 * i + c] = dacTo8(p.palette[3 * p.pixels[i] + c]);
  return out;
}

// The upright picture: four quadrants of their own colours, a bar near the
// top left, a dot near the bottom right; so that each turn and mirror of it
// differs. 160 x 100 fills the screen twice over each way.
constexpr int kUw = 160, kUh = 100;
Bytes upright(bool smooth) {
  Bytes rgb(3 * kUw * kUh);
  for (int v = 0; v < kUh; ++v)
    for (int u = 0; u < kUw; ++u) {
      std::uint8_t* p = &rgb[3 * (v * kUw + u)];
      const int q = (u >= kUw / 2) + 2 * (v >= kUh / 2);
      const std::uint8_t colours[4][3] = {
          {200, 40, 40}, {40, 200, 40}, {40, 40, 200}, {220, 220, 60}};
      std::memcpy(p, colours[q], 3);
      if (v >= 10 && v < 16 && u >= 10 && u < 50) p[0] = p[1] = p[2] = 250;
      if (v >= 80 && v < 88 && u >= 140 && u < 148) p[0] = p[1] = p[2] = 10;
      if (smooth) p[1] = static_cast<std::uint8_t>(p[1] / 2 + u / 2);
    }
  return rgb;
}

// The stored pixels of `rgb` for an orientation, as cameras store them: 2
// mirrored across, 3 turned half round, 4 mirrored down, 5 mirrored across
// the diagonal from the top left, 6 turned a quarter anticlockwise (shown
// turned clockwise), 7 mirrored across the other diagonal, 8 turned a quarter
// clockwise.
Bytes stored(const Bytes& rgb, int orientation, int& w, int& h) {
  const bool turned = orientation >= 5;
  w = turned ? kUh : kUw, h = turned ? kUw : kUh;
  Bytes out(rgb.size());
  for (int v = 0; v < kUh; ++v)
    for (int u = 0; u < kUw; ++u) {
      const int W = kUw, H = kUh;
      int x = u, y = v;
      switch (orientation) {
        case 2:
          x = W - 1 - u;
          break;
        case 3:
          x = W - 1 - u, y = H - 1 - v;
          break;
        case 4:
          y = H - 1 - v;
          break;
        case 5:
          x = v, y = u;
          break;
        case 6:
          x = v, y = W - 1 - u;
          break;
        case 7:
          x = H - 1 - v, y = W - 1 - u;
          break;
        case 8:
          x = H - 1 - v, y = u;
          break;
        default:
          break;
      }
      std::memcpy(&out[3 * (y * w + x)], &rgb[3 * (v * kUw + u)], 3);
    }
  return out;
}

TEST_F(Orientation, EveryExifOrientationStandsUpright) {
  const Bytes few = upright(false), smooth = upright(true);
  ASSERT_TRUE(writePngRgb("upright.png", few, kUw, kUh));
  ASSERT_TRUE(writeJpegRgb("upright.jpg", smooth, kUw, kUh));
  ScreenPicture png0, jpeg0;
  std::string error;
  ASSERT_TRUE(pictureFromFile("upright.png", {}, png0, error)) << error;
  ASSERT_TRUE(pictureFromFile("upright.jpg", {}, jpeg0, error)) << error;
  ASSERT_TRUE(png0.exactColours);
  for (int o = 1; o <= 8; ++o) {
    SCOPED_TRACE(testing::Message() << "orientation " << o);
    int w = 0, h = 0;
    // PNG: few colours, sampled nearest: exactly the upright picture's screen.
    const Bytes fewStored = stored(few, o, w, h), smoothStored = stored(smooth, o, w, h);
    ASSERT_TRUE(writePngRgb("o.png", fewStored, w, h));
    ASSERT_TRUE(writeBytesFile("o.png", withPngExif(readBytesFile("o.png"), exifWith(o, false))));
    ScreenPicture p;
    ASSERT_TRUE(pictureFromFile("o.png", {}, p, error)) << error;
    EXPECT_EQ(shown(p), shown(png0));
    // JPEG: the same turn; its own loss and its colours chosen apart, so near.
    ASSERT_TRUE(writeJpegRgb("o.jpg", smoothStored, w, h));
    ASSERT_TRUE(writeBytesFile("o.jpg", withJpegExif(readBytesFile("o.jpg"), exifWith(o, true))));
    ASSERT_TRUE(pictureFromFile("o.jpg", {}, p, error)) << error;
    const Bytes a = shown(p), b = shown(jpeg0);
    long far = 0;  // pixels of another colour altogether: a turn gone wrong
    for (int i = 0; i < 64000; ++i)
      far += std::abs(a[3 * i] - b[3 * i]) + std::abs(a[3 * i + 1] - b[3 * i + 1]) +
                 std::abs(a[3 * i + 2] - b[3 * i + 2]) >
             60;
    EXPECT_LT(far, 64000 / 100);
  }
}

// Orientation tags as cameras write them, and data that only looks like them.
TEST(ExifOrientation, ReadFromTheFirstDirectoryOrAsStored) {
  for (int o = 1; o <= 8; ++o) {
    const Bytes le = exifWith(o, false), be = exifWith(o, true);
    EXPECT_EQ(exifOrientation(le.data(), le.size()), o);
    EXPECT_EQ(exifOrientation(be.data(), be.size()), o);
  }
  Bytes prefixed = {'E', 'x', 'i', 'f', 0, 0};
  const Bytes six = exifWith(6, true);
  prefixed.insert(prefixed.end(), six.begin(), six.end());
  EXPECT_EQ(exifOrientation(prefixed.data(), prefixed.size()), 6);
  Bytes nine = exifWith(9, false), cut = exifWith(6, false);
  cut.resize(20);  // the directory cut off
  const Bytes junk = {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F, 1, 0};
  EXPECT_EQ(exifOrientation(nine.data(), nine.size()), 1);
  EXPECT_EQ(exifOrientation(cut.data(), cut.size()), 1);
  EXPECT_EQ(exifOrientation(junk.data(), junk.size()), 1);
  EXPECT_EQ(exifOrientation(nullptr, 0), 1);
}

}  // namespace
