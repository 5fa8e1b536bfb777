// The picture converter on files made here in every format it reads.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "base/colour.h"
#include "gfx/gfx.h"
#include "machine/vga.h"
#include "oracle/picture_writers.h"
#include "oracle/synthetic_picture.h"
#include "picture/exif.h"
#include "picture/picture.h"
#include "picture/picture_file.h"
#include "scratch_folder.h"

#if ROTOZOOM_PICTURE_WEBP
#include <webp/encode.h>
#endif

namespace fs = std::filesystem;

namespace {

constexpr int kW = 320, kH = 200;

// 200 colours in blocks of 16 x 20, none black, each exactly a DAC colour.
struct KnownColours {
  std::vector<std::uint8_t> index = std::vector<std::uint8_t>(kW * kH);
  std::uint8_t six[200][3];
  std::vector<std::uint8_t> rgb = std::vector<std::uint8_t>(3 * kW * kH);
  KnownColours() {
    for (int k = 0; k < 200; ++k) {
      six[k][0] = static_cast<std::uint8_t>(k % 8 * 9);
      six[k][1] = static_cast<std::uint8_t>(k / 8 % 5 * 15);
      six[k][2] = static_cast<std::uint8_t>(k / 40 * 12 + 3);
    }
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const int k = x / 16 + y / 20 * 20;
        index[y * kW + x] = static_cast<std::uint8_t>(k);
        for (int c = 0; c < 3; ++c) rgb[3 * (y * kW + x) + c] = dacTo8(six[k][c]);
      }
  }
};

class Picture : public InScratchFolder {
 protected:
  static void writeBytes(const char* name, const std::vector<std::uint8_t>& bytes) {
    ASSERT_TRUE(writeBytesFile(name, bytes)) << name;
  }
  static std::vector<std::uint8_t> readBytes(const char* name) { return readBytesFile(name); }

  // Writes `rgb` (w x h) as `name`, the format chosen by its extension.
  static void save(const char* name, const std::vector<std::uint8_t>& rgb, int w, int h) {
    const std::string ext = fs::path(name).extension().string();
    bool ok = false;
    if (ext == ".tga") ok = writeBytesFile(name, tgaBytes(rgb, w, h));
    if (ext == ".bmp") ok = writeBytesFile(name, bmpBytes(rgb, w, h));
    if (ext == ".gif") ok = writeGifRgb(name, rgb, w, h);
    if (ext == ".png") ok = writePngRgb(name, rgb, w, h);
    if (ext == ".jpg") ok = writeJpegRgb(name, rgb, w, h);
    ASSERT_TRUE(ok) << "cannot write " << name;
  }
};

// PSNR in linear light of the shown picture against `rgb` (320 x 200).
double linearPsnr(const ScreenPicture& p, const std::vector<double>& wantLinear) {
  double sum = 0;
  for (int i = 0; i < kW * kH; ++i)
    for (int c = 0; c < 3; ++c) {
      const double d = srgbToLinear(dacTo8(p.palette[3 * p.pixels[i] + c])) - wantLinear[3 * i + c];
      sum += d * d;
    }
  return 10 * std::log10(1 / (sum / (3.0 * kW * kH)));
}

std::vector<double> toLinear(const std::vector<std::uint8_t>& rgb) {
  std::vector<double> out(rgb.size());
  for (std::size_t i = 0; i < rgb.size(); ++i) out[i] = srgbToLinear(rgb[i]);
  return out;
}

void expectKnownColours(const ScreenPicture& p, const KnownColours& known) {
  ASSERT_TRUE(p.exactColours);
  EXPECT_EQ(p.palette[0] | p.palette[1] | p.palette[2], 0);
  std::set<int> used;
  for (int i = 0; i < kW * kH; ++i) {
    const std::uint8_t* shown = &p.palette[3 * p.pixels[i]];
    const std::uint8_t* want = known.six[known.index[i]];
    ASSERT_TRUE(shown[0] == want[0] && shown[1] == want[1] && shown[2] == want[2])
        << "pixel " << i % kW << "," << i / kW;
    used.insert(p.pixels[i]);
  }
  EXPECT_EQ(used.size(), 200u);
  EXPECT_EQ(used.count(0), 0u);  // entry 0 stays for the black around the turned picture
}

TEST_F(Picture, KnownColoursAreKeptExactlyInEveryLosslessFormat) {
  const KnownColours known;
  for (const char* name : {"known.png", "known.bmp", "known.gif", "known.tga"}) {
    SCOPED_TRACE(name);
    save(name, known.rgb, kW, kH);
    ScreenPicture p;
    std::string error;
    ASSERT_TRUE(pictureFromFile(name, {}, p, error)) << error;
    expectKnownColours(p, known);
  }
}

// 255 colours and black, black met again after each of the others: every
// colour fits beside black in entry 0, so nothing is dithered.
TEST_F(Picture, TwoHundredFiftyFiveColoursAndBlackAreKept) {
  std::vector<std::uint8_t> rgb(3 * kW * kH), six(3 * kW * kH, 0);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const int block = x / 4 + y / 4 * (kW / 4);
      if (block % 2) continue;  // black
      const int k = block / 2 % 255 + 1;
      const std::uint8_t level[3] = {static_cast<std::uint8_t>(k % 8 * 9),
                                     static_cast<std::uint8_t>(k / 8 % 8 * 9),
                                     static_cast<std::uint8_t>(k / 64 * 20 + 3)};
      for (int c = 0; c < 3; ++c) {
        six[3 * (y * kW + x) + c] = level[c];
        rgb[3 * (y * kW + x) + c] = dacTo8(level[c]);
      }
    }
  save("256.png", rgb, kW, kH);
  ScreenPicture p;
  std::string error;
  ASSERT_TRUE(pictureFromFile("256.png", {}, p, error)) << error;
  EXPECT_TRUE(p.exactColours);
  int changed = 0;
  for (int i = 0; i < kW * kH; ++i)
    changed += std::memcmp(&p.palette[3 * p.pixels[i]], &six[3 * i], 3) != 0;
  EXPECT_EQ(changed, 0);
}

// A picture twice the screen's size, of few colours: sampled, not blended.
TEST_F(Picture, FewColoursAtAnySizeAreSampledNotBlended) {
  const KnownColours known;
  std::vector<std::uint8_t> big(3 * 2 * kW * 2 * kH);
  for (int y = 0; y < 2 * kH; ++y)
    for (int x = 0; x < 2 * kW; ++x)
      std::memcpy(&big[3 * (y * 2 * kW + x)], &known.rgb[3 * (y / 2 * kW + x / 2)], 3);
  save("big.png", big, 2 * kW, 2 * kH);
  ScreenPicture p;
  std::string error;
  ASSERT_TRUE(pictureFromFile("big.png", {}, p, error)) << error;
  expectKnownColours(p, known);
}

// Photographs and gradients get 256 colours, dithered: each stays close to
// the exactly scaled picture in linear light.
TEST_F(Picture, PhotographsAndGradientsStayCloseInLinearLight) {
  // Smooth pictures at twice the size; the exact scale is the average of each 2 x 2 in linear
  // light.
  auto halved = [](const std::vector<std::uint8_t>& rgb) {
    const std::vector<double> l = toLinear(rgb);
    std::vector<double> half(3 * kW * kH);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        for (int c = 0; c < 3; ++c)
          half[3 * (y * kW + x) + c] =
              (l[3 * (2 * y * 640 + 2 * x) + c] + l[3 * (2 * y * 640 + 2 * x + 1) + c] +
               l[3 * ((2 * y + 1) * 640 + 2 * x) + c] +
               l[3 * ((2 * y + 1) * 640 + 2 * x + 1) + c]) /
              4;
    return half;
  };
  std::vector<std::uint8_t> gradient(3 * 640 * 400), bright(3 * 640 * 400);
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 640; ++x) {
      std::uint8_t* px = &gradient[3 * (y * 640 + x)];
      px[0] = static_cast<std::uint8_t>(x * 255 / 639);
      px[1] = static_cast<std::uint8_t>(y * 255 / 399);
      px[2] = static_cast<std::uint8_t>(128 + (x - y) / 8);
      // Large smooth bright areas, like sunlit petals: where the light is
      // greatest, each step of a colour carries the most of it.
      const double u = x / 639.0, v = y / 399.0;
      px = &bright[3 * (y * 640 + x)];
      px[0] = static_cast<std::uint8_t>(std::lround(236 + 19 * std::sin(3 * u + 2 * v)));
      px[1] = static_cast<std::uint8_t>(std::lround(150 + 70 * std::sin(2 * u - 3 * v + 1)));
      px[2] = static_cast<std::uint8_t>(std::lround(40 + 30 * std::cos(4 * v + u)));
    }
  save("gradient.png", gradient, 640, 400);
  save("bright.png", bright, 640, 400);

  const std::vector<std::uint8_t> photo = syntheticPhoto(kW, kH, 3);
  save("photo.jpg", photo, kW, kH);
  save("photo.bmp", photo, kW, kH);

  struct Case {
    const char* name;
    const std::vector<double> reference;
    double minPsnr;
  } const cases[] = {
      {"gradient.png", halved(gradient), 30},  // two colour axes across 256 entries: about 32 dB
      // About 36 dB; the quantiser's colours unrefined in linear light give 34.
      {"bright.png", halved(bright), 35},
      {"photo.bmp", toLinear(photo), 32},
      {"photo.jpg", toLinear(photo), 30},  // the JPEG's own loss on top
  };
  for (const Case& c : cases) {
    ScreenPicture p;
    std::string error;
    ASSERT_TRUE(pictureFromFile(c.name, {}, p, error)) << c.name << ": " << error;
    EXPECT_FALSE(p.exactColours) << c.name;
    EXPECT_EQ(p.palette[0] | p.palette[1] | p.palette[2], 0) << c.name;
    EXPECT_GE(linearPsnr(p, c.reference), c.minPsnr) << c.name;
  }
}

// Three bands across a 640 x 200 picture: red, green (the middle half), blue.
TEST_F(Picture, CoverCropsAboutTheCentreAndContainShowsItAllWithBars) {
  std::vector<std::uint8_t> bands(3 * 640 * 200, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 640; ++x) bands[3 * (y * 640 + x) + (x < 160 ? 0 : x < 480 ? 1 : 2)] = 255;
  save("bands.png", bands, 640, 200);
  struct Case {
    Monitor monitor;
    PictureFit fit;
    int barRows;      // black rows above (and below) the picture
    int firstGreenX;  // on the middle row
  } const cases[] = {
      {Monitor::Vga, PictureFit::Cover, 0, 0},  // square pixels: the middle 320 columns
      {Monitor::Fill43, PictureFit::Cover, 0, 0},
      {Monitor::Vga, PictureFit::Contain, 50, 80},     // 320 x 100
      {Monitor::Fill43, PictureFit::Contain, 58, 80},  // 320 x 83: pixels 1.2 tall
      {Monitor::Square, PictureFit::Contain, 50, 80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "monitor " << static_cast<int>(c.monitor) << " fit "
                                    << static_cast<int>(c.fit));
    ScreenPicture p;
    std::string error;
    ASSERT_TRUE(pictureFromFile("bands.png", {c.monitor, c.fit}, p, error)) << error;
    auto shown = [&](int x, int y) {
      const std::uint8_t* e = &p.palette[3 * p.pixels[y * kW + x]];
      return std::vector<int>{e[0], e[1], e[2]};
    };
    int top = 0;
    while (top < kH && p.pixels[top * kW + kW / 2] == 0) ++top;
    EXPECT_EQ(top, c.barRows);
    int bottom = 0;
    while (bottom < kH && p.pixels[(kH - 1 - bottom) * kW + kW / 2] == 0) ++bottom;
    EXPECT_NEAR(bottom, c.barRows, 1);
    int x = 0;
    while (x < kW && shown(x, kH / 2) != std::vector<int>{0, 63, 0}) ++x;
    EXPECT_EQ(x, c.firstGreenX);
    if (c.firstGreenX > 0) {
      EXPECT_EQ(shown(0, kH / 2), (std::vector<int>{63, 0, 0}));
      EXPECT_EQ(shown(kW - 1, kH / 2), (std::vector<int>{0, 0, 63}));
    }
  }
}

TEST_F(Picture, WhatTheToolWritesTheLoaderReadsBackExactly) {
  save("photo.png", syntheticPhoto(500, 400, 5), 500, 400);
  ScreenPicture p;
  std::string error;
  ASSERT_TRUE(pictureFromFile("photo.png", {}, p, error)) << error;
  writeBytes("out.pcx", pictureToPcx(p));
  std::uint8_t palette[768];
  std::uint8_t* image = gfxLoadPCX("out.pcx", nullptr, palette);
  ASSERT_NE(image, nullptr) << gfxGetPCXError();
  EXPECT_EQ(std::memcmp(image, p.pixels.data(), kW * kH), 0);
  EXPECT_EQ(std::memcmp(palette, p.palette, 768), 0);
  std::free(image);
}

TEST_F(Picture, BadFilesGiveAReason) {
  const KnownColours known;
  save("good.jpg", syntheticPhoto(kW, kH, 9), kW, kH);
  std::vector<std::uint8_t> jpeg = readBytes("good.jpg");
  jpeg.resize(jpeg.size() / 2);
  writeBytes("truncated.jpg", jpeg);
  save("good.png", known.rgb, kW, kH);
  std::vector<std::uint8_t> png = readBytes("good.png");
  png.resize(png.size() * 2 / 3);
  writeBytes("truncated.png", png);
  writeBytes("x.png", {'h', 'e', 'l', 'l', 'o', '\n'});
  writeBytes("empty.png", {});
  // A valid start of a PNG that claims 100000 x 100000 pixels.
  std::vector<std::uint8_t> huge = readBytes("good.png");
  huge.resize(33);
  for (int k : {16, 20}) {
    huge[k] = 0, huge[k + 1] = 0x01, huge[k + 2] = 0x86, huge[k + 3] = 0xA0;
  }
  writeBytes("huge.png", huge);
  fs::create_directory("folder.png");
  ASSERT_EQ(mkfifo("fifo.png", 0600), 0);

  struct Case {
    const char* name;
    const char* reason;  // a part of it
  } const cases[] = {
      {"missing.jpg", "No such file"}, {"x.png", "not a picture"},
      {"truncated.jpg", "truncated"},  {"truncated.png", "PNG"},
      {"empty.png", "empty"},          {"huge.png", "too large"},
      {"folder.png", "folder"},        {"fifo.png", "not a regular file"},
  };
  for (const Case& c : cases) {
    ScreenPicture p;
    std::string error;
    EXPECT_FALSE(pictureFromFile(c.name, {}, p, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// The scale a JPEG is decoded at: the largest of 8, 4, 2 and 1 that leaves
// one and a half decoded pixels across each screen pixel, both ways.
TEST(JpegScale, TheLargestThatLeavesEnoughPixels) {
  struct Case {
    double shownWidth, shownHeight;
    int scale;
  } const cases[] = {
      {4000, 2500, 8},  // a 4000 x 3000 photograph, cropped to 16:10
      {3840, 2400, 8},  // exactly 12 pixels a screen pixel
      {3839, 2400, 4},  // just under
      {2560, 1600, 4},  //
      {1920, 1200, 4},  //
      {1919, 1200, 2},  //
      {960, 600, 2},    //
      {959, 600, 1},    //
      {320, 200, 1},    // the screen's own size
      {8000, 200, 1},   // a long strip: its height decides
  };
  for (const Case& c : cases)
    EXPECT_EQ(jpegScaleFor(c.shownWidth, c.shownHeight, kW, kH, 1.5), c.scale)
        << c.shownWidth << " x " << c.shownHeight;
}

// A JPEG as the file path converts it (large enough to be decoded in two
// parts at once) and as the web page's path converts the same pixels
// decoded: one converter, so one screen, exactly, cropped or with bars. A
// grey JPEG's file path resamples its one channel, its decoded pixels are
// red, green and blue alike: the same screen all the same.
TEST_F(Picture, AJpegFileAndItsDecodedPixelsGiveTheSameScreen) {
  constexpr int kBigW = 8 * kW, kBigH = 8 * kH + 300;  // cropped top and bottom
  std::string error;
  for (const char* name : {"big.jpg", "grey.jpg"}) {
    SCOPED_TRACE(name);
    const bool grey = std::strcmp(name, "grey.jpg") == 0;
    ASSERT_TRUE(writeJpegRgb(name, syntheticPhoto(kBigW, kBigH, 4), kBigW, kBigH, 95, grey));
    DecodedPicture whole;
    ASSERT_TRUE(decodePictureFile(name, whole, error)) << error;
    ASSERT_EQ(whole.scale, 1);
    for (const PictureSettings settings :
         {PictureSettings{}, PictureSettings{Monitor::Fill43, PictureFit::Contain}}) {
      ScreenPicture fromPixels, fromFile;
      pictureFromRgba(whole.rgba.data(), kBigW, kBigH, settings, fromPixels);
      ASSERT_TRUE(pictureFromFile(name, settings, fromFile, error)) << error;
      EXPECT_EQ(fromFile.pixels, fromPixels.pixels);
      EXPECT_EQ(std::memcmp(fromFile.palette, fromPixels.palette, 768), 0);
    }
  }
  // Damage in the lower rows, which a second decoder reads: refused all the
  // same, with libjpeg's reason (restart markers where the file has none).
  std::vector<std::uint8_t> damaged = readBytes("big.jpg");
  for (std::size_t k = 0; k < 20; k += 2)
    damaged[damaged.size() * 8 / 10 + k] = 0xFF, damaged[damaged.size() * 8 / 10 + k + 1] = 0xD3;
  writeBytes("damaged.jpg", damaged);
  ScreenPicture p;
  EXPECT_FALSE(pictureFromFile("damaged.jpg", {}, p, error));
  EXPECT_NE(error.find("corrupt JPEG data"), std::string::npos) << error;
}

// A JPEG whose Huffman table is nonsense: the decoder's own reason, no crash.
TEST_F(Picture, AJpegTheDecoderRefusesGivesItsReason) {
  save("good.jpg", syntheticPhoto(kW, kH, 2), kW, kH);
  std::vector<std::uint8_t> jpeg = readBytes("good.jpg");
  std::size_t table = 0;
  for (std::size_t i = 2; i + 4 < jpeg.size() && !table; ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) table = i;
  ASSERT_NE(table, 0u);
  // The counts of codes of each length, all 255: far more codes than a table can hold.
  for (int k = 0; k < 16; ++k) jpeg[table + 5 + k] = 0xFF;
  writeBytes("bad.jpg", jpeg);
  ScreenPicture p;
  std::string error;
  EXPECT_FALSE(pictureFromFile("bad.jpg", {}, p, error));
  EXPECT_NE(error.find("Huffman"), std::string::npos) << error;
}

// ---- Photographs turned upright -------------------------------------------------

using Bytes = std::vector<std::uint8_t>;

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

// A PNG with an eXIf chunk behind its header chunk.
Bytes withPngExif(const Bytes& png, const Bytes& tiff) {
  Bytes chunk = {0, 0, 0, 0, 'e', 'X', 'I', 'f'};
  for (int k = 0; k < 4; ++k) chunk[k] = static_cast<std::uint8_t>(tiff.size() >> (24 - 8 * k));
  chunk.insert(chunk.end(), tiff.begin(), tiff.end());
  const std::uint32_t crc = pngChunkCrc(chunk.data() + 4, chunk.size() - 4);
  for (int k = 0; k < 4; ++k) chunk.push_back(static_cast<std::uint8_t>(crc >> (24 - 8 * k)));
  Bytes out = png;
  out.insert(out.begin() + 33, chunk.begin(), chunk.end());  // behind the signature and IHDR
  return out;
}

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

#if ROTOZOOM_PICTURE_WEBP
// A lossless WebP of `rgb` in the extended format, with an EXIF chunk.
Bytes webpWithExif(const Bytes& rgb, int w, int h, const Bytes& tiff) {
  std::uint8_t* coded = nullptr;
  const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), w, h, 3 * w, &coded);
  const Bytes simple(coded, coded + size);
  WebPFree(coded);
  auto le = [](Bytes& b, std::uint32_t v, int n) {
    for (int k = 0; k < n; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  };
  Bytes b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P', 'V', 'P', '8', 'X'};
  le(b, 10, 4);
  b.push_back(0x08);  // EXIF present
  le(b, 0, 3), le(b, static_cast<std::uint32_t>(w - 1), 3),
      le(b, static_cast<std::uint32_t>(h - 1), 3);
  b.insert(b.end(), simple.begin() + 12, simple.end());  // the VP8L chunk as it was
  for (const char c : std::string("EXIF")) b.push_back(static_cast<std::uint8_t>(c));
  le(b, static_cast<std::uint32_t>(tiff.size()), 4);
  b.insert(b.end(), tiff.begin(), tiff.end());
  if (tiff.size() & 1) b.push_back(0);
  const std::uint32_t riff = static_cast<std::uint32_t>(b.size() - 8);
  for (int k = 0; k < 4; ++k) b[4 + k] = static_cast<std::uint8_t>(riff >> (8 * k));
  return b;
}
#endif

TEST_F(Picture, EveryExifOrientationStandsUpright) {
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
#if ROTOZOOM_PICTURE_WEBP
    ASSERT_TRUE(writeBytesFile("o.webp", webpWithExif(fewStored, w, h, exifWith(o, false))));
    ASSERT_TRUE(pictureFromFile("o.webp", {}, p, error)) << error;
    EXPECT_EQ(shown(p), shown(png0)) << "WebP";
#endif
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
