// The picture converter's file and format part: tiny files that claim huge
// pictures, damaged and cut-off files, formats that are not read, and PCX
// files as the program's loader reads them. Every file is made here.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/pcxwrite.h"
#include "gfx/gfx.h"
#include "machine/vga.h"
#include "oracle/picture_writers.h"
#include "oracle/synthetic_picture.h"
#include "pcx_header.h"
#include "picture/picture.h"
#include "picture/picture_file.h"
#include "scratch_folder.h"

#if ROTOZOOM_PICTURE_WEBP
#include <webp/encode.h>

#include "base/colour.h"
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ROTOZOOM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ROTOZOOM_TEST_ASAN 1
#endif
#endif

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<std::uint8_t>;

using PictureFiles = InScratchFolder;

void append(Bytes& b, std::initializer_list<int> values) {
  for (int v : values) b.push_back(static_cast<std::uint8_t>(v));
}
void append(Bytes& b, const std::string& s) {
  b.insert(b.end(), s.begin(), s.end());
}
void le16(Bytes& b, unsigned v) {
  append(b, {static_cast<int>(v & 0xFF), static_cast<int>(v >> 8 & 0xFF)});
}
void le32(Bytes& b, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}
void be16(Bytes& b, unsigned v) {
  append(b, {static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)});
}
void be32(Bytes& b, std::uint32_t v) {
  for (int k = 3; k >= 0; --k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

void pngChunk(Bytes& b, const char* type, const Bytes& data) {
  be32(b, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = b.size();
  append(b, type);
  b.insert(b.end(), data.begin(), data.end());
  be32(b, pngChunkCrc(&b[start], b.size() - start));
}

// ---- Tiny files that claim huge pictures --------------------------------------

Bytes pngBomb() {
  Bytes b;
  append(b, "\x89PNG\r\n\x1a\n");
  Bytes ihdr;
  be32(ihdr, 100000), be32(ihdr, 100000), append(ihdr, {8, 6, 0, 0, 0});
  pngChunk(b, "IHDR", ihdr);
  pngChunk(b, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
  pngChunk(b, "IEND", {});
  return b;
}

Bytes jpegBomb() {  // 60000 x 60000: below libjpeg's own limit of 65500
  Bytes b = {0xFF, 0xD8, 0xFF, 0xDB, 0, 67, 0};
  b.resize(b.size() + 64, 1);  // a quantisation table of ones
  append(b, {0xFF, 0xC0, 0, 17, 8});
  be16(b, 60000), be16(b, 60000);
  append(b, {3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
  append(b, {0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0x11, 3, 0x11, 0, 63, 0, 0x12, 0x34, 0xFF, 0xD9});
  return b;
}

// A logical screen and one image of one pixel's data each; either may be huge.
Bytes gifBomb(unsigned screenW, unsigned screenH, unsigned imageW, unsigned imageH) {
  Bytes b;
  append(b, "GIF89a");
  le16(b, screenW), le16(b, screenH), append(b, {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
  append(b, {0x2C}), le16(b, 0), le16(b, 0), le16(b, imageW), le16(b, imageH);
  append(b, {0, 2, 2, 0x4C, 0x01, 0, 0x3B});
  return b;
}

Bytes bmpBomb(std::int32_t width, std::int32_t height) {
  Bytes b = {'B', 'M'};
  le32(b, 70), le32(b, 0), le32(b, 54), le32(b, 40);
  le32(b, static_cast<std::uint32_t>(width)), le32(b, static_cast<std::uint32_t>(height));
  le16(b, 1), le16(b, 24);
  for (int k = 0; k < 6; ++k) le32(b, 0);
  append(b, std::string(16, '\x7F'));
  return b;
}

Bytes tgaBomb() {
  Bytes b = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  le16(b, 65535), le16(b, 65535), append(b, {24, 0, 1, 2, 3, 4, 5, 6});
  return b;
}

// A PCX header with the window given as stored (each field 16 bits).
Bytes pcxWithWindow(unsigned xMin, unsigned yMin, unsigned xMax, unsigned yMax) {
  Bytes b = pcxStandardHeader();
  const unsigned window[4] = {xMin, yMin, xMax, yMax};
  for (int k = 0; k < 4; ++k) b[4 + 2 * k] = window[k] & 0xFF, b[5 + 2 * k] = window[k] >> 8 & 0xFF;
  b.resize(128 + 3000, 0xC1);  // about the 2.9 KB
  return b;
}

Bytes webpBomb() {  // a lossless picture of 16384 x 16384, its header and nothing else
  Bytes b;
  append(b, "RIFF");
  le32(b, 18);
  append(b, "WEBPVP8L");
  le32(b, 6), append(b, {0x2F, 0xFF, 0xFF, 0xFF, 0x0F, 0});
  return b;
}

// A lossy picture of 8192 x 8192 (within the limits): its key frame's
// header and a first partition of eight bytes, 38 bytes in all.
Bytes webpLossyClaim() {
  Bytes b;
  append(b, "RIFF");
  le32(b, 30);
  append(b, "WEBPVP8 ");
  le32(b, 18);
  const std::uint32_t tag = 0 | 0 << 1 | 1 << 4 | 8 << 5;  // key frame, shown, partition of 8
  append(b, {static_cast<int>(tag & 0xFF), static_cast<int>(tag >> 8 & 0xFF),
             static_cast<int>(tag >> 16), 0x9D, 0x01, 0x2A});
  le16(b, 8192), le16(b, 8192);
  append(b, {0, 0, 0, 0, 0, 0, 0, 0});
  return b;
}

Bytes webpLosslessClaim() {  // 8192 x 8192, its header and a few bytes of codes
  Bytes b;
  append(b, "RIFF");
  le32(b, 30);
  append(b, "WEBPVP8L");
  le32(b, 18);
  const std::uint32_t size = 8191 | 8191u << 14;
  append(b, {0x2F, static_cast<int>(size & 0xFF), static_cast<int>(size >> 8 & 0xFF),
             static_cast<int>(size >> 16 & 0xFF), static_cast<int>(size >> 24)});
  append(b, std::string(13, '\x55'));
  return b;
}

// A run-length coded BMP of 8000 x 8000 in about a kilobyte: a few runs,
// then a move past most of the picture and its end.
Bytes bmpRleClaim() {
  Bytes b = {'B', 'M'};
  le32(b, 0), le32(b, 0), le32(b, 54 + 8), le32(b, 40);
  le32(b, 8000), le32(b, 8000);
  le16(b, 1), le16(b, 8), le32(b, 1), le32(b, 0), le32(b, 0), le32(b, 0), le32(b, 2), le32(b, 0);
  append(b, {0, 0, 255, 0, 255, 255, 255, 0});                          // red, white
  for (int row = 0; row < 200; ++row) append(b, {255, row & 1, 0, 0});  // a run, the row's end
  for (int k = 0; k < 30; ++k) append(b, {0, 2, 255, 255});             // moves
  append(b, {0, 1});
  return b;
}

// Formats that are never decoded, each claiming a huge picture.
Bytes tiffBomb() {
  Bytes b = {'I', 'I', 42, 0};
  le32(b, 8), le16(b, 2);
  le16(b, 256), le16(b, 4), le32(b, 1), le32(b, 65535);  // width
  le16(b, 257), le16(b, 4), le32(b, 1), le32(b, 65535);  // height
  le32(b, 0);
  return b;
}
Bytes xcfBomb() {
  Bytes b;
  append(b, std::string("gimp xcf file\0", 14));
  be32(b, 65535), be32(b, 65535), be32(b, 0), be32(b, 0);
  return b;
}
Bytes textFile(const std::string& s) {
  return Bytes(s.begin(), s.end());
}
Bytes lbmBomb() {
  Bytes b;
  append(b, "FORM");
  be32(b, 32);
  append(b, "ILBMBMHD");
  be32(b, 20), be16(b, 65535), be16(b, 65535);
  append(b, std::string(16, '\0'));
  return b;
}
Bytes icoBomb() {
  Bytes b = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 32, 0};
  const Bytes png = pngBomb();
  le32(b, static_cast<std::uint32_t>(png.size())), le32(b, 22);
  b.insert(b.end(), png.begin(), png.end());
  return b;
}
Bytes qoiBomb() {
  Bytes b;
  append(b, "qoif");
  be32(b, 65535), be32(b, 65535), append(b, {4, 0, 0, 0, 0, 0, 0, 0, 0, 1});
  return b;
}

struct BoundedRun {
  bool finished = false;  // ended by itself, not by the alarm or a signal
  bool converted = false;
  std::string error;
  long peakGrowthKb = 0;  // how far its resident memory rose above what it started with
};

long peakResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

#ifndef ROTOZOOM_TEST_ASAN
long addressSpaceBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  statm >> pages;
  return pages * sysconf(_SC_PAGESIZE);
}
#endif

// What a tiny file claiming a huge picture may cost at most: far below the
// claim (256 MiB and more). A sanitizer's shadow memory and quarantine double
// what the few rows held cost in resident memory.
#ifdef ROTOZOOM_TEST_ASAN
constexpr long kClaimGrowthKb = 64 * 1024;
#else
constexpr long kClaimGrowthKb = 32 * 1024;
#endif

// pictureFromFile in a child process with at most `budget` more bytes of
// address space (a sanitizer build reserves terabytes of it: there the peak
// of resident memory is the bound) and `seconds` to finish.
BoundedRun convertBounded(const std::string& name, long budget, unsigned seconds) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
#ifndef ROTOZOOM_TEST_ASAN
    const rlim_t limit = static_cast<rlim_t>(addressSpaceBytes() + budget);
    const rlimit space{limit, limit};
    setrlimit(RLIMIT_AS, &space);
#else
    (void)budget;
#endif
    alarm(seconds);
    const long before = peakResidentKb();
    ScreenPicture p;
    std::string error;
    bool ok = false;
    try {
      ok = pictureFromFile(name, {}, p, error);
    } catch (...) {
      _exit(3);  // never into the test runner's own handling, in the child
    }
    const std::string report =
        std::to_string(peakResidentKb() - before) + " " + (ok ? "1" : "0") + error;
    [[maybe_unused]] ssize_t n = write(fds[1], report.data(), report.size());
    _exit(0);
  }
  close(fds[1]);
  std::string report;
  char buffer[512];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  BoundedRun run;
  run.finished = WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
  if (!run.finished) return run;
  const std::size_t space = report.find(' ');
  run.peakGrowthKb = std::atol(report.substr(0, space).c_str());
  run.converted = report[space + 1] == '1';
  run.error = report.substr(space + 2);
  return run;
}

TEST_F(PictureFiles, TinyFilesClaimingHugePicturesAreRefusedBeforeTheyTakeMemory) {
  const std::string refused = "a format this program does not read";
  struct Case {
    const char* name;
    Bytes bytes;
    std::string reason;  // a part of it
  } const cases[] = {
      {"bomb.png", pngBomb(), "100000 x 100000 pixels is too large"},
      {"bomb.jpg", jpegBomb(), "60000 x 60000 pixels is too large"},
      {"image.gif", gifBomb(1, 1, 65535, 65535), "65535 x 65535 pixels is too large"},
      {"screen.gif", gifBomb(65535, 65535, 1, 1), "65535 x 65535 pixels is too large"},
      {"placed.gif", gifBomb(1, 1, 1, 1), ""},  // the control: a real one-pixel GIF
      {"bomb.bmp", bmpBomb(100000, 100000), "too large"},
      {"tall.bmp", bmpBomb(1, INT32_MIN), "2147483648 pixels is too large"},
      {"bomb.tga", tgaBomb(), "65535 x 65535 pixels is too large"},
      {"window.pcx", pcxWithWindow(0, 0, 0xFFFF, 0xFFFF), "65536 x 65536 pixels is too large"},
      // A window that a signed reading takes as -32768 to 32767.
      {"signed.pcx", pcxWithWindow(0x8000, 0, 0x7FFF, 199), "ends before it starts"},
      {"bomb.webp", webpBomb(),
       ROTOZOOM_PICTURE_WEBP ? "16384 x 16384 pixels is too large" : "reads no WebP"},
      {"lossy.webp", webpLossyClaim(), ROTOZOOM_PICTURE_WEBP ? "WebP" : "reads no WebP"},
      {"lossless.webp", webpLosslessClaim(), ROTOZOOM_PICTURE_WEBP ? "WebP" : "reads no WebP"},
      {"rle.bmp", bmpRleClaim(), ""},  // decoded: the rows it never reaches cost nothing
      {"bomb.tif", tiffBomb(), "a TIFF picture, " + refused},
      {"bomb.xcf", xcfBomb(), "an XCF picture, " + refused},
      {"bomb.svg",
       textFile(
           "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" "
           "height=\"100000\"><rect width=\"100%\" height=\"100%\" fill=\"red\"/></svg>\n"),
       "an SVG drawing, " + refused},
      {"bomb.xpm",
       textFile("/* XPM */\nstatic char *x[] = {\n\"65535 65535 1 1\",\n\"a c #FF0000\",\n};\n"),
       "an XPM picture, " + refused},
      {"bomb.ppm", textFile("P6\n65535 65535\n255\n\x01\x02\x03"), "a PNM picture, " + refused},
      {"bomb.pgm", textFile("P5 65535 65535 255\n\x01"), "a PNM picture, " + refused},
      {"bomb.lbm", lbmBomb(), "an IFF (ILBM) picture, " + refused},
      {"bomb.ico", icoBomb(), "an ICO picture, " + refused},
      {"bomb.qoi", qoiBomb(), "a QOI picture, " + refused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeBytesFile(c.name, c.bytes));
    EXPECT_LT(c.bytes.size(), 3200u);
    const BoundedRun run = convertBounded(c.name, 256L << 20, 10);
    ASSERT_TRUE(run.finished) << "killed: out of time or memory";
    EXPECT_LT(run.peakGrowthKb, kClaimGrowthKb);
    if (c.reason.empty()) {
      EXPECT_TRUE(run.converted) << run.error;
    } else {
      EXPECT_FALSE(run.converted);
      EXPECT_NE(run.error.find(c.reason), std::string::npos) << run.error;
    }
  }
}

// Run-length codes one plane's line of a PCX: runs of up to 63 within the line.
void pcxCode(Bytes& out, const std::uint8_t* line, std::size_t length) {
  for (std::size_t x = 0; x < length;) {
    std::size_t run = 1;
    while (x + run < length && run < 63 && line[x + run] == line[x]) ++run;
    if (run > 1 || line[x] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | run));
    out.push_back(line[x]);
    x += run;
  }
}

// A large picture's row `y` (`width` pixels of red, green, blue): smooth
// light, edges and a little noise, made as it is written.
void largeRow(int y, int width, std::uint8_t* row) {
  for (int x = 0; x < width; ++x) {
    const unsigned n =
        (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 27;
    const bool edge = (x / 97 + y / 131) & 1;
    row[3 * x] = static_cast<std::uint8_t>((x * 200 / width) + n + (edge ? 40 : 0));
    row[3 * x + 1] = static_cast<std::uint8_t>(60 + (y % 512) / 4 + n);
    row[3 * x + 2] = static_cast<std::uint8_t>(200 - (x + y) % 180);
  }
}

std::function<void(int, std::uint8_t*)> largeRowOf(int width) {
  return [width](int y, std::uint8_t* row) { largeRow(y, width, row); };
}

bool writeLargePng(const char* name, int width, int height, bool interlaced) {
  std::FILE* f = std::fopen(name, "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_compression_level(png, 1);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(width));
  const int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < height; ++y) {
      largeRow(y, width, row.data());
      png_write_row(png, row.data());
    }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// A GIF through a palette of three bits of red, three of green and two of
// blue, its rows in the order an interlaced one stores them where asked.
bool writeLargeGif(const std::string& name, int width, int height, bool interlaced) {
  int error = 0;
  GifFileType* gif = EGifOpenFileName(name.c_str(), false, &error);
  if (!gif) return false;
  ColorMapObject* map = GifMakeMapObject(256, nullptr);
  for (int k = 0; k < 256; ++k)
    map->Colors[k] = {static_cast<GifByteType>((k >> 5) * 255 / 7),
                      static_cast<GifByteType>((k >> 2 & 7) * 255 / 7),
                      static_cast<GifByteType>((k & 3) * 85)};
  bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, map) == GIF_OK &&
            EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr) == GIF_OK;
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width));
  std::vector<GifPixelType> line(width);
  const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
  for (int pass = 0; pass < (interlaced ? 4 : 1) && ok; ++pass)
    for (int y = interlaced ? starts[pass] : 0; y < height && ok;
         y += interlaced ? steps[pass] : 1) {
      largeRow(y, width, rgb.data());
      for (int x = 0; x < width; ++x)
        line[x] = static_cast<GifPixelType>((rgb[3 * x] & 0xE0) | (rgb[3 * x + 1] >> 5) << 2 |
                                            rgb[3 * x + 2] >> 6);
      ok = EGifPutLine(gif, line.data(), width) == GIF_OK;
    }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok;
}

// A 24-bit TGA stored bottom up, as most are: its rows as they are, or run-length
// coded (runs of a repeated pixel, and packets of single pixels between them).
bool writeLargeTga(const std::string& name, int width, int height, bool coded) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  Bytes head(18, 0), row(3 * static_cast<std::size_t>(width)), out;
  head[2] = coded ? 10 : 2;
  head[12] = width & 0xFF, head[13] = width >> 8, head[14] = height & 0xFF, head[15] = height >> 8;
  head[16] = 24;
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  for (int r = 0; r < height && ok; ++r) {
    largeRow(height - 1 - r, width, row.data());
    for (int x = 0; x < width; ++x) std::swap(row[3 * x], row[3 * x + 2]);  // blue first
    if (!coded) {
      ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
      continue;
    }
    out.clear();
    auto same = [&](int a, int b) { return std::memcmp(&row[3 * a], &row[3 * b], 3) == 0; };
    for (int x = 0; x < width;) {
      int n = 1;
      while (x + n < width && n < 128 && same(x, x + n)) ++n;
      if (n > 1) {
        out.push_back(static_cast<std::uint8_t>(0x80 | (n - 1)));
        out.insert(out.end(), &row[3 * x], &row[3 * x + 3]);
      } else {
        while (x + n < width && n < 128 && !same(x + n - 1, x + n)) ++n;
        out.push_back(static_cast<std::uint8_t>(n - 1));
        out.insert(out.end(), &row[3 * x], &row[3 * (x + n)]);
      }
      x += n;
    }
    ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  }
  return std::fclose(f) == 0 && ok;
}

// A run-length coded PCX of three 8-bit planes, red, green and blue.
bool writeLargePcx(const std::string& name, int width, int height) {
  std::FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return false;
  pcxHeaderS h = pcxStandardFields();
  h.colorPlanes = 3;
  h.xMax = static_cast<std::int16_t>(width - 1);
  h.yMax = static_cast<std::int16_t>(height - 1);
  h.bytesPerLine = static_cast<std::int16_t>(width);
  Bytes out = pcxHeaderBytes(h), row(3 * static_cast<std::size_t>(width)), plane(width);
  bool ok = true;
  for (int y = 0; y < height && ok; ++y) {
    largeRow(y, width, row.data());
    for (int c = 0; c < 3; ++c) {
      for (int x = 0; x < width; ++x) plane[x] = row[3 * x + c];
      pcxCode(out, plane.data(), plane.size());
    }
    ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    out.clear();
  }
  return std::fclose(f) == 0 && ok;
}

// A lossy WebP (where this build reads them): made whole, as libwebp encodes.
bool writeLargeWebp(const std::string& name, int width, int height) {
#if ROTOZOOM_PICTURE_WEBP
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    largeRow(y, width, &rgb[3 * static_cast<std::size_t>(y) * width]);
  std::uint8_t* webp = nullptr;
  const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, 3 * width, 80, &webp);
  const bool ok = size > 0 && writeBytesFile(name, Bytes(webp, webp + size));
  WebPFree(webp);
  return ok;
#else
  (void)name, (void)width, (void)height;
  return true;
#endif
}

// Pictures far larger than the screen, converted in a child whose address
// space is bounded: what it holds does not grow with the picture. A
// progressive JPEG's coefficients are the one exception, as libjpeg needs
// them all before the first row: two bytes each, 3 bytes a pixel at 4:2:0;
// beside them, only a few MiB.
TEST_F(PictureFiles, LargePicturesConvertInMemoryThatDoesNotGrowWithThem) {
#ifdef ROTOZOOM_TEST_ASAN
  GTEST_SKIP() << "a sanitizer build cannot bound its address space, and its own memory grows";
#endif
  constexpr long kMiB = 1024 * 1024;
  using Write = std::function<bool(const std::string& name, int width, int height)>;
  auto jpeg = [](bool progressive) -> Write {
    return [progressive](const std::string& name, int w, int h) {
      return writeJpegRows(name, w, h, largeRowOf(w), 85, progressive);
    };
  };
  auto png = [](bool interlaced) -> Write {
    return [interlaced](const std::string& name, int w, int h) {
      return writeLargePng(name.c_str(), w, h, interlaced);
    };
  };
  auto gif = [](bool interlaced) -> Write {
    return [interlaced](const std::string& name, int w, int h) {
      return writeLargeGif(name, w, h, interlaced);
    };
  };
  auto tga = [](bool coded) -> Write {
    return
        [coded](const std::string& name, int w, int h) { return writeLargeTga(name, w, h, coded); };
  };
  struct Case {
    const char* name;
    int width, height;
    Write write;
    bool special;                  // interlaced, progressive: not compared with a smaller one
    long holds;                    // besides the flat 48 MiB
    const char* sameAs = nullptr;  // an earlier file of the same pixels: the same screen
  } const cases[] = {
      {"large.png", 6000, 4000, png(false), false, 0},     // 96 MB as RGBA
      {"interlaced.png", 4000, 3000, png(true), true, 0},  // decoded a band at a time
      {"large.jpg", 6000, 4000, jpeg(false), false, 0},    //
      {"progressive.jpg", 3000, 2000, jpeg(true), true, 3000 * 2000 * 3},  // its coefficients
      {"large.gif", 6000, 4000, gif(false), false, 0},
      {"interlaced.gif", 6000, 4000, gif(true), true, 0, "large.gif"},  // a band at a time
      {"large.tga", 6000, 4000, tga(false), false, 0, "large.png"},  // bottom up: a row at a time
      {"coded.tga", 6000, 4000, tga(true), false, 0, "large.png"},   // from each row's start
      {"large.pcx", 6000, 4000, writeLargePcx, false, 0, "large.png"},
      {"large.webp", 4000, 3000, writeLargeWebp, true, 0},  // libwebp's output whole: 34 MiB
  };
  auto screenOf = [](const std::string& name) {
    ScreenPicture p;
    std::string error;
    EXPECT_TRUE(pictureFromFile(name, {}, p, error)) << error;
    return p;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!ROTOZOOM_PICTURE_WEBP && std::string(c.name).find(".webp") != std::string::npos) continue;
    ASSERT_TRUE(c.write(c.name, c.width, c.height));
    const BoundedRun run = convertBounded(c.name, 64 * kMiB + c.holds, 60);
    ASSERT_TRUE(run.finished) << "killed: out of time or memory";
    EXPECT_TRUE(run.converted) << run.error;
    EXPECT_LT(run.peakGrowthKb * 1024, 48 * kMiB + c.holds);
    // Beyond what libjpeg holds, a few MiB: the rows, and no colours' tables
    // while the coefficients are held.
    if (c.holds > 0) {
      EXPECT_LT(run.peakGrowthKb * 1024, c.holds + 6 * kMiB);
    }
    if (c.special) continue;
    // A sixteenth of the picture, of the same kind, takes about as much.
    const std::string small = std::string("small-") + c.name;
    ASSERT_TRUE(c.write(small, c.width / 4, c.height / 4));
    const BoundedRun smaller = convertBounded(small, 64 * kMiB, 60);
    ASSERT_TRUE(smaller.converted) << smaller.error;
    EXPECT_LT(run.peakGrowthKb, smaller.peakGrowthKb + 4 * 1024);
  }
  // An address space too small for the threads a large JPEG is decoded
  // with (each reserves 8 MiB of it for its stack), though not for the
  // picture (it takes about 14 MiB of it): decoded with fewer.
  {
    const BoundedRun run = convertBounded("large.jpg", 20 * kMiB, 60);
    ASSERT_TRUE(run.finished) << "killed: out of time or memory";
    EXPECT_TRUE(run.converted) << run.error;
  }
  // Converted here only once every child is measured: what this process
  // held and freed would be there for the next child to reuse.
  for (const Case& c : cases) {
    if (!c.sameAs) continue;
    SCOPED_TRACE(c.name);
    const ScreenPicture a = screenOf(c.name), b = screenOf(c.sameAs);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(0, std::memcmp(a.palette, b.palette, sizeof a.palette));
  }
}

// ---- Files cut short or damaged -------------------------------------------------

Bytes cutInHalf(Bytes b) {
  b.resize(b.size() / 2);
  return b;
}

Bytes withoutTheLastByte(Bytes b) {
  b.pop_back();
  return b;
}

// 20 bytes in the middle replaced, as a bad sector or a broken transfer
// would: with bytes of no pattern, or all 0xFF.
Bytes damagedMidFile(Bytes b, bool ones = false) {
  for (std::size_t k = 0; k < 20; ++k)
    b[b.size() / 2 + k] = ones ? 0xFF : static_cast<std::uint8_t>(k * 73 + 41);
  return b;
}

struct PcxKind {
  int version = 5, bits = 8, planes = 1;
  bool raw = false;
};

// A PCX of `width` x `height`: `lines` holds each line's planes one after
// the other, `bytesPerLine` bytes each; the header's 16 colours and the
// trailer as given (empty for none).
Bytes pcxFile(const PcxKind& kind, int width, int height, int bytesPerLine, const Bytes& lines,
              const Bytes& pal16 = {}, const Bytes& trailer = {}) {
  pcxHeaderS h = pcxStandardFields();
  h.version = static_cast<std::int8_t>(kind.version);
  h.encoding = kind.raw ? 0 : 1;
  h.bitsPerPixel = static_cast<std::int8_t>(kind.bits);
  h.colorPlanes = static_cast<std::int8_t>(kind.planes);
  h.xMax = static_cast<std::int16_t>(width - 1);
  h.yMax = static_cast<std::int16_t>(height - 1);
  h.bytesPerLine = static_cast<std::int16_t>(bytesPerLine);
  std::copy(pal16.begin(), pal16.end(), h.pal16);
  Bytes f = pcxHeaderBytes(h);
  const std::size_t length = static_cast<std::size_t>(bytesPerLine);
  for (std::size_t at = 0; at < lines.size(); at += length) {
    if (kind.raw)
      f.insert(f.end(), lines.begin() + static_cast<long>(at),
               lines.begin() + static_cast<long>(at + length));
    else
      pcxCode(f, &lines[at], length);
  }
  if (!trailer.empty()) {
    f.push_back(12);
    f.insert(f.end(), trailer.begin(), trailer.end());
  }
  return f;
}

// 200 colours in blocks, none black, each a DAC colour widened as the screen shows it.
std::vector<std::uint8_t> blocksOfColour(int w, int h) {
  std::vector<std::uint8_t> rgb(3 * static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = (x * 20 / w) + (y * 10 / h) * 20;
      const std::uint8_t six[3] = {static_cast<std::uint8_t>(k % 8 * 9),
                                   static_cast<std::uint8_t>(k / 8 % 5 * 15),
                                   static_cast<std::uint8_t>(k / 40 * 12 + 3)};
      for (int c = 0; c < 3; ++c)
        rgb[3 * (static_cast<std::size_t>(y) * w + x) + c] = dacTo8(six[c]);
    }
  return rgb;
}

// The picture as one 8-bit plane through a palette of its own colours, the
// trailer four times the DAC levels.
Bytes pcxOfColours(const std::vector<std::uint8_t>& rgb, int w, int h) {
  Bytes trailer(768, 0), lines;
  std::vector<std::uint32_t> colours;
  for (std::size_t i = 0; i < rgb.size() / 3; ++i) {
    const std::uint32_t c = rgb[3 * i] << 16 | rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    auto it = std::find(colours.begin(), colours.end(), c);
    if (it == colours.end()) it = colours.insert(colours.end(), c);
    lines.push_back(static_cast<std::uint8_t>(it - colours.begin()));
  }
  for (std::size_t k = 0; k < colours.size(); ++k)
    for (int c = 0; c < 3; ++c)
      trailer[3 * k + c] = static_cast<std::uint8_t>((colours[k] >> (16 - 8 * c) & 0xFF) >> 2 << 2);
  return pcxFile({}, w, h, w, lines, {}, trailer);
}

TEST_F(PictureFiles, FilesCutShortOrDamagedAreRefused) {
  const auto photo = syntheticPhoto(320, 200, 4);
  const auto blocks = blocksOfColour(320, 240);
  ASSERT_TRUE(writeJpegRgb("good.jpg", photo, 320, 200));
  ASSERT_TRUE(writePngRgb("good.png", photo, 320, 200));
  ASSERT_TRUE(writeGifRgb("good.gif", blocks, 320, 240));
  ASSERT_TRUE(writeGifRgb("interlaced.gif", blocks, 320, 240, true));
  ASSERT_TRUE(writeBytesFile("good.tga", tgaBytes(photo, 320, 200)));
  ASSERT_TRUE(writeBytesFile("good-rle.tga", tgaBytes(blocks, 320, 240, true)));
  ASSERT_TRUE(writeBytesFile("good.bmp", bmpBytes(photo, 320, 200)));
  ASSERT_TRUE(writeBytesFile("good.pcx", pcxOfColours(blocks, 320, 240)));
  std::vector<std::string> formats = {"jpg", "png", "gif", "tga", "bmp", "pcx"};
#if ROTOZOOM_PICTURE_WEBP
  std::uint8_t* webp = nullptr;
  const std::size_t webpSize = WebPEncodeRGB(photo.data(), 320, 200, 3 * 320, 90, &webp);
  ASSERT_GT(webpSize, 0u);
  ASSERT_TRUE(writeBytesFile("good.webp", Bytes(webp, webp + webpSize)));
  WebPFree(webp);
  formats.push_back("webp");
#endif
  for (const std::string& f : formats) {
    ScreenPicture p;
    std::string error;
    EXPECT_TRUE(pictureFromFile("good." + f, {}, p, error)) << f << ": " << error;
  }
  // A warning about what lies beside the pixels (an Adobe segment in place
  // of the JFIF one, with a transform code libjpeg does not know) refuses nothing.
  Bytes adobe = readBytesFile("good.jpg");
  ASSERT_EQ(adobe[3], 0xE0);  // JFIF's segment first
  const Bytes segment = {0xFF, 0xEE, 0, 14, 'A', 'd', 'o', 'b', 'e', 0, 100, 0, 0, 0, 0, 7};
  adobe.erase(adobe.begin() + 2, adobe.begin() + 4 + (adobe[4] << 8 | adobe[5]));
  adobe.insert(adobe.begin() + 2, segment.begin(), segment.end());
  ASSERT_TRUE(writeBytesFile("adobe.jpg", adobe));
  for (const char* name : {"interlaced.gif", "good-rle.tga", "adobe.jpg"}) {
    ScreenPicture p;
    std::string error;
    ASSERT_TRUE(pictureFromFile(name, {}, p, error)) << name << ": " << error;
    EXPECT_EQ(p.exactColours, std::string(name) != "adobe.jpg") << name;
  }

  struct Case {
    std::string name;
    Bytes bytes;
    const char* reason;  // a part of it
  } const cases[] = {
    {"cut.jpg", cutInHalf(readBytesFile("good.jpg")), "truncated"},
    {"cut.png", cutInHalf(readBytesFile("good.png")), "truncated"},
    {"cut.gif", cutInHalf(readBytesFile("good.gif")), "truncated"},
    {"cut-interlaced.gif", cutInHalf(readBytesFile("interlaced.gif")), "truncated"},
    {"cut.tga", cutInHalf(readBytesFile("good.tga")), "truncated"},
    {"cut-rle.tga", cutInHalf(readBytesFile("good-rle.tga")), "truncated"},
    {"cut.bmp", cutInHalf(readBytesFile("good.bmp")), "truncated"},
    {"cut.pcx", cutInHalf(readBytesFile("good.pcx")), "truncated"},
    // A GIF whose trailer is missing, the picture itself whole.
    {"no-trailer.gif", withoutTheLastByte(readBytesFile("good.gif")), "truncated"},
    // JPEG has no checksum: replaced bytes are seen where they break the
    // coded stream, here with a marker where none may be.
    {"damaged.jpg", damagedMidFile(readBytesFile("good.jpg"), true), "corrupt JPEG data"},
    {"damaged.png", damagedMidFile(readBytesFile("good.png")), "corrupt PNG data"},
    {"damaged.gif", damagedMidFile(readBytesFile("good.gif")), "corrupt GIF data"},
    {"damaged-interlaced.gif", damagedMidFile(readBytesFile("interlaced.gif")), "corrupt GIF data"},
#if ROTOZOOM_PICTURE_WEBP
    {"cut.webp", cutInHalf(readBytesFile("good.webp")), "truncated"},
#endif
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(writeBytesFile(c.name, c.bytes));
    ScreenPicture p;
    std::string error;
    EXPECT_FALSE(pictureFromFile(c.name, {}, p, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
  }
}

// ---- PCX files as the program's loader reads them ------------------------------

struct Loaded {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(64000);
  std::uint8_t palette[768] = {};
};

Loaded loadWithTheLoader(const char* name) {
  Loaded l;
  std::uint8_t* image = gfxLoadPCX(name, nullptr, l.palette);
  EXPECT_NE(image, nullptr) << name << ": " << gfxGetPCXError();
  if (image) std::memcpy(l.pixels.data(), image, 64000);
  std::free(image);
  return l;
}

// A run-length coded BMP of 4 colours (red, white, green, blue), `width` x
// `height`, bottom up, of the codes given.
Bytes bmpRle(int bits, int width, int height, const Bytes& codes) {
  Bytes b = {'B', 'M'};
  le32(b, 0), le32(b, 0), le32(b, 54 + 16), le32(b, 40);
  le32(b, static_cast<std::uint32_t>(width)), le32(b, static_cast<std::uint32_t>(height));
  le16(b, 1), le16(b, static_cast<unsigned>(bits)), le32(b, bits == 8 ? 1 : 2);
  le32(b, 0), le32(b, 0), le32(b, 0), le32(b, 4), le32(b, 0);
  append(b, {0, 0, 255, 0, 255, 255, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0});
  b.insert(b.end(), codes.begin(), codes.end());
  return b;
}

// Rows the decoder reads out of their stored order, by their codes or from
// the bottom up, each where it belongs: the pixels as letters, top row first
// (r, w, g, b; . transparent).
TEST_F(PictureFiles, CodedAndBottomUpRowsLandWhereTheyBelong) {
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    const char* pixels;
  } const cases[] = {
      // Two reds and three single pixels (one past the row's end), the row's
      // end; a move up a row and right one, a green, a move right, a blue, the end.
      {"rle8.bmp",
       bmpRle(8, 4, 3, {2, 0, 0, 3, 1, 2, 3, 0, 0, 0, 0, 2, 1, 1, 1, 2, 0, 2, 1, 0, 1, 3, 0, 1}), 4,
       3, ".g.b....rrwg"},
      // Four pixels of a repeated pair; three single pixels, padded; no end code.
      {"rle4.bmp", bmpRle(4, 4, 2, {4, 0x12, 0, 0, 0, 3, 0x30, 0x10, 0, 0}), 4, 2, "brw.wgwg"},
      // Bottom up and right to left: a run of four reds on into the second
      // row, then a packet of white and green.
      {"coded.tga",
       {0,    0, 10, 0,   0, 0,   0,   0,   0, 0,   0, 0, 3, 0, 2, 0, 24, 0x10,  //
        0x83, 0, 0,  255, 1, 255, 255, 255, 0, 255, 0},
       3,
       2,
       "gwrrrr"},
  };
  auto letter = [](const std::uint8_t* px) {
    if (px[3] == 0) return '.';
    if (px[0] == 255 && px[1] == 255) return 'w';
    return px[0] == 255 ? 'r' : px[1] == 255 ? 'g' : 'b';
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedPicture d;
    std::string error;
    ASSERT_TRUE(decodePicture(c.file.data(), c.file.size(), c.name, {}, d, error)) << error;
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    std::string got;
    for (std::size_t k = 0; k < d.rgba.size(); k += 4) got += letter(&d.rgba[k]);
    EXPECT_EQ(got, c.pixels);
  }
}

TEST_F(PictureFiles, APcxTheLoaderReadsAsItIsIsShownUnchanged) {
  fs::copy_file(ROTOZOOM_SHIPPED_PCX, "test.pcx");
  fs::copy_file(fs::path(ROTOZOOM_FIXTURES) / "im-palette.pcx", "im.pcx");
  fs::copy_file(fs::path(ROTOZOOM_FIXTURES) / "pil-palette.pcx", "pil.pcx");
  // Entry 0 not black, and the brightest levels: stored as 252, shown as 63.
  Bytes lines(64000), trailer(768);
  for (int i = 0; i < 64000; ++i) lines[i] = static_cast<std::uint8_t>(i % 320 / 2 + i / 320 % 7);
  for (int k = 0; k < 768; ++k)
    trailer[k] = static_cast<std::uint8_t>(k % 3 == 0 ? 252 : (k * 4) & 0xFC);
  ASSERT_TRUE(writeBytesFile("bright.pcx", pcxFile({}, 320, 200, 320, lines, {}, trailer)));

  for (const char* name : {"test.pcx", "im.pcx", "pil.pcx", "bright.pcx"}) {
    const Loaded want = loadWithTheLoader(name);
    for (const PictureSettings settings :
         {PictureSettings{}, PictureSettings{Monitor::Fill43, PictureFit::Contain},
          PictureSettings{Monitor::Square, PictureFit::Cover}}) {
      SCOPED_TRACE(testing::Message() << name << ", monitor " << static_cast<int>(settings.monitor)
                                      << ", fit " << static_cast<int>(settings.fit));
      ScreenPicture p;
      std::string error;
      ASSERT_TRUE(pictureFromFile(name, settings, p, error)) << error;
      EXPECT_TRUE(p.exactColours);
      EXPECT_EQ(p.pixels, want.pixels);
      EXPECT_EQ(std::memcmp(p.palette, want.palette, 768), 0);
      // Written out and read again: the same bytes, whatever the number of passes.
      ASSERT_TRUE(writeBytesFile("again.pcx", pictureToPcx(p)));
      const Loaded again = loadWithTheLoader("again.pcx");
      EXPECT_EQ(again.pixels, want.pixels);
      EXPECT_EQ(std::memcmp(again.palette, want.palette, 768), 0);
    }
  }
}

TEST_F(PictureFiles, OtherPcxFilesConvertWithTheirPaletteReadAsTheLoaderReadsIt) {
  // 640 x 400 of 200 colours: scaled, its colours kept, the trailer's bytes read as DAC x 4.
  const auto blocks = blocksOfColour(640, 400);
  ASSERT_TRUE(writeBytesFile("large.pcx", pcxOfColours(blocks, 640, 400)));
  ScreenPicture first;
  std::string error;
  ASSERT_TRUE(pictureFromFile("large.pcx", {}, first, error)) << error;
  EXPECT_TRUE(first.exactColours);
  for (int i = 0; i < 64000; ++i) {
    const std::uint8_t* shown = &first.palette[3 * first.pixels[i]];
    const std::uint8_t* source =
        &blocks[3 * (static_cast<std::size_t>(i / 320 * 2) * 640 + i % 320 * 2)];
    ASSERT_TRUE(shown[0] == source[0] >> 2 && shown[1] == source[1] >> 2 &&
                shown[2] == source[2] >> 2)
        << "pixel " << i;
  }
  // Converting what was written again and again changes nothing.
  Bytes written = pictureToPcx(first);
  for (int pass = 0; pass < 3; ++pass) {
    ASSERT_TRUE(writeBytesFile("pass.pcx", written));
    ScreenPicture p;
    ASSERT_TRUE(pictureFromFile("pass.pcx", {}, p, error)) << error;
    EXPECT_EQ(pictureToPcx(p), written) << "pass " << pass;
  }
}

// Each kind of PCX decoded to exactly the colours its format gives, palettes
// read as the loader reads them (the DAC level, widened as the screen shows it).
TEST_F(PictureFiles, EveryCommonKindOfPcxIsDecoded) {
  auto shown = [](std::uint8_t stored) { return dacTo8(static_cast<std::uint8_t>(stored >> 2)); };
  Bytes pal16(48);
  for (int k = 0; k < 16; ++k)
    pal16[3 * k] = static_cast<std::uint8_t>(k * 16),
              pal16[3 * k + 1] = static_cast<std::uint8_t>(255 - k * 16),
              pal16[3 * k + 2] = static_cast<std::uint8_t>(k * 8 + 3);
  const std::uint8_t ega[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
  struct Case {
    const char* name;
    Bytes file;
    int width, height;
    std::vector<std::uint8_t> rgb;
  };
  std::vector<Case> cases;

  {  // 1 bit in one plane, version 2: black and white
    Case c{"mono.pcx", {}, 320, 200, {}};
    Bytes lines;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) {
        const bool white = (x / 8 + y / 8) % 2 == 1;
        if (x % 8 == 0) lines.push_back(0);
        if (white) lines.back() |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        c.rgb.insert(c.rgb.end(), 3, white ? 255 : 0);
      }
    c.file = pcxFile({2, 1, 1}, 320, 200, 40, lines);
    cases.push_back(std::move(c));
  }
  for (const int version :
       {5, 3}) {  // 1 bit in four planes: 16 colours, of the header or the EGA's
    Case c{version == 5 ? "planes.pcx" : "ega.pcx", {}, 60, 32, {}};
    Bytes lines;
    for (int y = 0; y < 32; ++y) {
      Bytes planes(4 * 8, 0);
      for (int x = 0; x < 60; ++x) {
        const int index = (x / 4 + y / 4 * 16) % 16;
        for (int p = 0; p < 4; ++p)
          if (index >> p & 1) planes[p * 8 + x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
        for (int ch = 0; ch < 3; ++ch)
          c.rgb.push_back(version == 5 ? shown(pal16[3 * index + ch]) : ega[index][ch]);
      }
      lines.insert(lines.end(), planes.begin(), planes.end());
    }
    c.file = pcxFile({version, 1, 4}, 60, 32, 8, lines, pal16);
    cases.push_back(std::move(c));
  }
  {  // 4 bits in one plane, an odd width
    Case c{"nibbles.pcx", {}, 63, 20, {}};
    Bytes lines;
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 64; x += 2) {
        const int a = (x + y) % 16, b = (x + 1 + y) % 16;
        lines.push_back(static_cast<std::uint8_t>(a << 4 | b));
        for (int ch = 0; ch < 3; ++ch) c.rgb.push_back(shown(pal16[3 * a + ch]));
        if (x + 1 < 63)
          for (int ch = 0; ch < 3; ++ch) c.rgb.push_back(shown(pal16[3 * b + ch]));
      }
    c.file = pcxFile({5, 4, 1}, 63, 20, 32, lines, pal16);
    cases.push_back(std::move(c));
  }
  {  // 8 bits in three planes: red, green, blue as they are
    Case c{"rgb.pcx", {}, 100, 50, {}};
    Bytes lines;
    for (int y = 0; y < 50; ++y) {
      Bytes planes(300);
      for (int x = 0; x < 100; ++x) {
        const std::uint8_t px[3] = {static_cast<std::uint8_t>(x * 2),
                                    static_cast<std::uint8_t>(y * 5),
                                    static_cast<std::uint8_t>(200 + x / 2 - y)};
        for (int ch = 0; ch < 3; ++ch) planes[ch * 100 + x] = px[ch], c.rgb.push_back(px[ch]);
      }
      lines.insert(lines.end(), planes.begin(), planes.end());
    }
    c.file = pcxFile({5, 8, 3}, 100, 50, 100, lines);
    cases.push_back(std::move(c));
  }
  {  // 8 bits through the trailer, not run-length coded: bytes of 0xC0 and up are pixels
    Case c{"raw.pcx", {}, 50, 40, {}};
    Bytes lines, trailer(768);
    for (int k = 0; k < 768; ++k)
      trailer[k] = static_cast<std::uint8_t>(k % 3 == 1 ? 255 - k / 3 : k / 3 * (k % 3 + 1));
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 50; ++x) {
        const int index = (x * 5 + y) & 0xFF;
        lines.push_back(static_cast<std::uint8_t>(index));
        for (int ch = 0; ch < 3; ++ch) c.rgb.push_back(shown(trailer[3 * index + ch]));
      }
    c.file = pcxFile({5, 8, 1, true}, 50, 40, 50, lines, {}, trailer);
    cases.push_back(std::move(c));
  }

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(writeBytesFile(c.name, c.file));
    DecodedPicture d;
    std::string error;
    ASSERT_TRUE(decodePictureFile(c.name, d, error)) << error;
    ASSERT_FALSE(d.screen);
    ASSERT_EQ(d.width, c.width);
    ASSERT_EQ(d.height, c.height);
    ASSERT_EQ(c.rgb.size(), 3u * c.width * c.height);
    int wrong = 0;
    for (int i = 0; i < c.width * c.height; ++i)
      wrong += d.rgba[4 * i] != c.rgb[3 * i] || d.rgba[4 * i + 1] != c.rgb[3 * i + 1] ||
               d.rgba[4 * i + 2] != c.rgb[3 * i + 2] || d.rgba[4 * i + 3] != 255;
    EXPECT_EQ(wrong, 0);
    ScreenPicture p;
    EXPECT_TRUE(pictureFromFile(c.name, {}, p, error)) << error;
  }
}

}  // namespace
