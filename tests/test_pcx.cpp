// The PCX loader on files made byte by byte: runs across rows and blocks,
// short data, the trailer's palette, and the fast decoder against the plain one.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "gfx/gfx.h"
#include "gfx/pcxdecode.h"
#include "oracle/pcx_reference.h"
#include "pcx_files.h"
#include "pcx_header.h"

namespace {

constexpr std::uint8_t kUntouched = 0xA5;

struct Freer {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using Loaded = std::unique_ptr<std::uint8_t, Freer>;

Bytes screenOf(const std::uint8_t* image) {
  return Bytes(image, image + 64000);
}

// What the plain decoder makes of a file's coded data on a destination that held `before`.
Bytes expectedPixels(const Bytes& file, std::uint8_t before) {
  Bytes expected(64000, before);
  referenceDecodePCX(file.data() + 128, file.size() - 128, expected.data());
  return expected;
}

class Pcx : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::uint8_t palette[768];
  void SetUp() override { std::memset(palette, kUntouched, sizeof palette); }

  // Loads `file` into a new image, checks it against the plain decoder, returns the pixels.
  Bytes load(const Bytes& file, bool withPalette = false) {
    const std::string p = dir.write("in.pcx", file);
    Loaded image(gfxLoadPCX(p.c_str(), nullptr, withPalette ? palette : nullptr));
    if (!image) {
      ADD_FAILURE() << "not loaded: " << gfxGetPCXError();
      return {};
    }
    Bytes pixels = screenOf(image.get());
    EXPECT_EQ(pixels, expectedPixels(file, 0)) << "differs from the plain decoder";
    return pixels;
  }
};

// ---- Decoding ----

struct CodeCase {
  const char* what;
  Bytes coded;
  Bytes pixels;  // the picture's first pixels; the rest stay 0
};

void PrintTo(const CodeCase& c, std::ostream* os) {
  *os << c.what;
}

class PcxCodes : public Pcx, public ::testing::WithParamInterface<CodeCase> {};

TEST_P(PcxCodes, DecodeAsDocumented) {
  const CodeCase& c = GetParam();
  const Bytes pixels = load(pcxFile(c.coded));
  ASSERT_EQ(pixels.size(), 64000u);
  Bytes expected(64000, 0);
  std::copy(c.pixels.begin(), c.pixels.end(), expected.begin());
  EXPECT_EQ(pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PcxCodes,
    ::testing::Values(
        CodeCase{"Example", {0x05, 0xC3, 0x20, 0xC1, 0xC8}, {5, 32, 32, 32, 200}},
        CodeCase{"BFIsALiteral", {0xBF, 0x01}, {0xBF, 1}},
        CodeCase{"C1GivesOnePixel", {0xC1, 0x07, 0x02}, {7, 2}},
        CodeCase{"C0GivesNoneAndTheNextByteIsCode", {0xC0, 0x07, 0x03, 0xC2, 0x04}, {3, 4, 4}},
        CodeCase{"RunValueAboveBFIsAPixel", {0xC2, 0xC5, 0xC1, 0xFF}, {0xC5, 0xC5, 0xFF}},
        CodeCase{"FFGives63Pixels",
                 {0xFF, 0x09, 0x01},
                 [] {
                   Bytes p(63, 9);
                   p.push_back(1);
                   return p;
                 }()},
        CodeCase{"CountByteLastInFileWritesNothing", {0x01, 0x02, 0xC5}, {1, 2}}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Pcx, RunsGoOnIntoTheNextRow) {
  Bytes coded(315, 0x11);
  coded.insert(coded.end(), {0xCA, 0x22});  // ten pixels from column 315 of row 0
  const Bytes pixels = load(pcxFile(coded));
  ASSERT_EQ(pixels.size(), 64000u);
  for (int x = 315; x < 320; ++x) EXPECT_EQ(pixels[x], 0x22) << "row 0, column " << x;
  for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels[320 + x], 0x22) << "row 1, column " << x;
  EXPECT_EQ(pixels[325], 0);
}

// A count byte that ends one 5120-byte block takes its value from the start of the next.
TEST_F(Pcx, CountByteEndingABlockPairsWithTheNextBlock) {
  Bytes coded(5119, 0x10);
  coded.insert(coded.end(), {0xC5, 0x33, 0x44});
  const Bytes pixels = load(pcxFile(coded));
  ASSERT_EQ(pixels.size(), 64000u);
  const Bytes expected = [] {
    Bytes e(64000, 0);
    std::fill_n(e.begin(), 5119, 0x10);
    std::fill_n(e.begin() + 5119, 5, 0x33);
    e[5124] = 0x44;
    return e;
  }();
  EXPECT_EQ(pixels, expected);
}

// Decoding runs on through the marker and the trailer until 64000 pixels are
// written, and the palette is still the last 768 bytes of the file.
TEST_F(Pcx, ShortDataRunsOnIntoTheTrailer) {
  Bytes tail = pcxTrailer(0x80);
  const Bytes pixels = load(pcxFile({0xC3, 0x07}, tail), true);
  ASSERT_EQ(pixels.size(), 64000u);
  EXPECT_EQ(pixels[2], 7);
  EXPECT_EQ(pixels[3], 12);
  EXPECT_EQ(pixels[4], 0x80);
  EXPECT_EQ(pixels[3 + 769], 0);
  for (std::uint8_t v : palette) ASSERT_EQ(v, 0x20);
}

// Without a trailer the last 768 bytes of pixel data are the palette.
TEST_F(Pcx, PaletteIsTheLast768BytesWhateverTheyHold) {
  Bytes coded(2000);
  for (std::size_t k = 0; k < coded.size(); ++k) coded[k] = static_cast<std::uint8_t>(k % 0xC0);
  load(pcxFile(coded), true);
  for (int k = 0; k < 768; ++k) ASSERT_EQ(palette[k], coded[2000 - 768 + k] / 4) << k;
}

TEST_F(Pcx, TrailerBytesAreDividedByFour) {
  constexpr std::uint8_t kIn[] = {255, 252, 128, 127, 4, 3, 0};
  constexpr std::uint8_t kOut[] = {63, 63, 32, 31, 1, 0, 0};
  Bytes tail = pcxTrailer(0);
  std::copy(std::begin(kIn), std::end(kIn), tail.begin() + 1);
  load(pcxFile({0x01}, tail), true);
  for (std::size_t k = 0; k < std::size(kOut); ++k) EXPECT_EQ(palette[k], kOut[k]) << k;
}

// Only the bit depth counts: other fields for other pictures change nothing.
TEST_F(Pcx, IgnoresEveryFieldButTheBitDepth) {
  Bytes coded(700, 0x2A);
  coded.push_back(0x01);
  Bytes odd = pcxFile(coded);
  pcxHeaderS header = pcxStandardFields();
  header.manufacturer = 0;
  header.version = 3;
  header.encoding = 0;
  header.xMax = 639;
  header.yMax = 479;
  header.colorPlanes = 3;
  header.bytesPerLine = 640;
  const Bytes headerBytes = pcxHeaderBytes(header);
  std::copy(headerBytes.begin(), headerBytes.end(), odd.begin());
  EXPECT_EQ(load(odd), load(pcxFile(coded)));
}

// The fast paths against the plain decoder on streams of every kind: mostly
// count bytes, mostly literals, runs reaching past the end.
TEST(PcxDecode, MatchesThePlainDecoderOnRandomStreams) {
  std::mt19937 rng(3);
  for (int round = 0; round < 400; ++round) {
    const std::size_t size = round < 200 ? rng() % 3000 : 40000 + rng() % 40000;
    const unsigned highShare = rng() % 101;  // percent of bytes 0xC0..0xFF
    Bytes coded(size);
    for (auto& b : coded) {
      b = static_cast<std::uint8_t>(rng() % 100 < highShare ? 0xC0 | (rng() % 64) : rng() % 0xC0);
    }
    Bytes expected(64000, kUntouched), actual(64000, kUntouched);
    const std::size_t want = referenceDecodePCX(coded.data(), coded.size(), expected.data());
    const std::size_t got = pcxDecode(coded.data(), coded.size(), actual.data());
    ASSERT_EQ(got, want) << "round " << round;
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

// The same streams cut into blocks anywhere decode as one stream.
TEST(PcxDecode, BlockBoundariesAreInvisible) {
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    Bytes coded(1000 + rng() % 60000);
    for (auto& b : coded) b = static_cast<std::uint8_t>(rng() % 4 ? rng() % 0xC0 : rng());
    Bytes expected(64000, kUntouched), actual(64000, kUntouched);
    referenceDecodePCX(coded.data(), coded.size(), expected.data());
    PcxDecoder decoder{actual.data(), actual.data() + 64000};
    for (std::size_t at = 0; at < coded.size();) {
      const std::size_t n = std::min<std::size_t>(1 + rng() % 300, coded.size() - at);
      pcxDecodeBlock(decoder, coded.data() + at, n);
      at += n;
    }
    ASSERT_EQ(actual, expected) << "round " << round;
  }
}

// ---- Destinations ----

// A run that reaches past pixel 64000 is cut there: video memory after the
// screen keeps its bytes.
TEST_F(Pcx, RunIsCutAtTheLastPixel) {
  std::memset(vgaScreen, kUntouched, 65536);
  Bytes coded;
  for (int k = 0; k < 1015; ++k) coded.insert(coded.end(), {0xFF, 0x01});  // 63945 pixels
  coded.insert(coded.end(), {0xFF, 0x02, 0x03});                           // 55 of them fit
  const std::string p = dir.write("cut.pcx", pcxFile(coded));
  ASSERT_EQ(gfxLoadPCX(p.c_str(), vgaScreen, nullptr), vgaScreen);
  EXPECT_EQ(vgaScreen[63944], 1);
  EXPECT_EQ(vgaScreen[63945], 2);
  EXPECT_EQ(vgaScreen[63999], 2);
  for (int k = 64000; k < 65536; ++k) ASSERT_EQ(vgaScreen[k], kUntouched) << k;
}

// Into video memory, the pixels the data does not reach show what the screen held.
TEST_F(Pcx, VideoMemoryKeepsWhatTheDataDoesNotReach) {
  std::memset(vgaScreen, kUntouched, 65536);
  const Bytes file = pcxFile({0x01, 0xC3, 0x02, 0xC9});
  const std::string p = dir.write("short.pcx", file);
  ASSERT_EQ(gfxLoadPCX(p.c_str(), vgaScreen, nullptr), vgaScreen);
  EXPECT_EQ(screenOf(vgaScreen), expectedPixels(file, kUntouched));
  EXPECT_EQ(vgaScreen[4], kUntouched);
}

// Data that ends in codes standing for no pixel (count 0): the pixels after the
// last one decoded keep what the destination held, however long the stream is.
TEST_F(Pcx, TrailingEmptyRunsWriteNothingPastTheLastPixel) {
  Bytes coded;
  for (int k = 0; k < 300; ++k) coded.push_back(static_cast<std::uint8_t>(k % 0xC0));
  coded.insert(coded.end(), {0xC5, 0x07});  // 305 pixels in all
  for (int k = 0; k < 200; ++k) coded.insert(coded.end(), {0xC0, 0xEE});

  Bytes decoded(64000, kUntouched);
  EXPECT_EQ(pcxDecode(coded.data(), coded.size(), decoded.data()), 305u);
  for (int k = 305; k < 64000; ++k)
    ASSERT_EQ(decoded[k], kUntouched) << "decoded from memory, " << k;

  std::memset(vgaScreen, kUntouched, 65536);
  const std::string p = dir.write("empty-runs.pcx", pcxFile(coded));
  ASSERT_EQ(gfxLoadPCX(p.c_str(), vgaScreen, nullptr), vgaScreen);
  EXPECT_EQ(vgaScreen[304], 7);
  for (int k = 305; k < 65536; ++k) ASSERT_EQ(vgaScreen[k], kUntouched) << "video memory, " << k;
}

// Any pointer but vgaScreen only asks for a new image; what it points at stays as it was.
TEST_F(Pcx, OtherImagePointersOnlyAskForANewImage) {
  const Bytes file = pcxFile({0x05, 0x06});
  const std::string p = dir.write("in.pcx", file);
  Bytes mine(64000, kUntouched);
  for (std::uint8_t* asked : {static_cast<std::uint8_t*>(nullptr), mine.data()}) {
    Loaded image(gfxLoadPCX(p.c_str(), asked, nullptr));
    ASSERT_TRUE(image);
    EXPECT_NE(image.get(), mine.data());
    EXPECT_NE(image.get(), vgaScreen);
    EXPECT_EQ(screenOf(image.get()), expectedPixels(file, 0));
  }
  EXPECT_EQ(mine, Bytes(64000, kUntouched));
}

TEST_F(Pcx, RoundTripsPixelsAndPalette) {
  std::mt19937 rng(11);
  Bytes picture(64000);
  for (std::size_t k = 0; k < picture.size(); ++k) {
    // Stretches of equal pixels between random ones, values 0xC0 and up included.
    picture[k] = static_cast<std::uint8_t>(k % 97 < 40 ? k / 97 : rng());
  }
  std::uint8_t dac[768];
  for (auto& v : dac) v = static_cast<std::uint8_t>(rng() % 64);
  const std::string p = dir.write("round.pcx", pcxEncode(picture.data(), dac));

  Loaded image(gfxLoadPCX(p.c_str(), nullptr, palette));
  ASSERT_TRUE(image) << gfxGetPCXError();
  EXPECT_EQ(screenOf(image.get()), picture);
  EXPECT_EQ(0, std::memcmp(palette, dac, 768));

  std::memset(palette, kUntouched, sizeof palette);
  ASSERT_EQ(gfxLoadPCX(p.c_str(), vgaScreen, palette), vgaScreen);
  EXPECT_EQ(screenOf(vgaScreen), picture);
  EXPECT_EQ(0, std::memcmp(palette, dac, 768));
}

// ---- Names ----

TEST_F(Pcx, NamesOf68CharactersAreAcceptedLongerOnesRefused) {
  const Bytes file = pcxFile({0x05});
  std::string name68 = dir.path("");
  if (name68.size() > 60) GTEST_SKIP() << "scratch folder name too long: " << name68;
  name68 += std::string(68 - name68.size(), 'n');
  ASSERT_EQ(name68.size(), 68u);
  dir.write(name68.substr(name68.rfind('/') + 1), file);
  Loaded image(gfxLoadPCX(name68.c_str(), nullptr, nullptr));
  EXPECT_TRUE(image) << gfxGetPCXError();

  // Cut to 68 characters, the longer name would open the file above.
  const std::string name69 = name68 + "x";
  dir.write(name69.substr(name69.rfind('/') + 1), file);
  EXPECT_EQ(gfxLoadPCX(name69.c_str(), nullptr, nullptr), nullptr);
  EXPECT_STREQ(gfxGetPCXError(), "file name longer than 68 characters");
}

// ---- Failures ----

struct BadCase {
  const char* what;
  Bytes (*file)();  // null: no file at all
  bool withPalette;
  const char* reason;
};

Bytes withDepth(std::int8_t bits) {
  Bytes file = pcxFile(Bytes(2000, 0x01), pcxTrailer(40));
  file[3] = static_cast<std::uint8_t>(bits);
  return file;
}

void PrintTo(const BadCase& c, std::ostream* os) {
  *os << c.what;
}

class PcxBad : public Pcx, public ::testing::WithParamInterface<BadCase> {};

// Every failure: a null result, the palette buffer and video memory as they were.
TEST_P(PcxBad, FailsWithoutTouchingAnything) {
  const BadCase& c = GetParam();
  std::string p = dir.path("bad.pcx");
  if (c.file != nullptr) dir.write("bad.pcx", c.file());
  std::memset(vgaScreen, kUntouched, 65536);
  for (std::uint8_t* target : {static_cast<std::uint8_t*>(nullptr), vgaScreen}) {
    EXPECT_EQ(gfxLoadPCX(p.c_str(), target, c.withPalette ? palette : nullptr), nullptr);
    EXPECT_STREQ(gfxGetPCXError(), c.reason);
  }
  for (std::uint8_t v : palette) ASSERT_EQ(v, kUntouched);
  for (int k = 0; k < 65536; ++k) ASSERT_EQ(vgaScreen[k], kUntouched) << k;
}

INSTANTIATE_TEST_SUITE_P(
    Files, PcxBad,
    ::testing::Values(
        BadCase{"Missing", nullptr, true, "No such file or directory"},
        BadCase{"Empty", [] { return Bytes{}; }, false, "shorter than the 128-byte header"},
        BadCase{"CutInTheHeader", [] { return Bytes(127, 8); }, false,
                "shorter than the 128-byte header"},
        BadCase{"HeaderOnlyWithPalette", [] { return pcxFile({}); }, true,
                "shorter than the 768-byte palette"},
        BadCase{"ShorterThanTheTrailer", [] { return pcxFile(Bytes(639, 1)); }, true,
                "shorter than the 768-byte palette"},
        BadCase{"OneBitPerPixel", [] { return withDepth(1); }, true, "not 8 bits per pixel"},
        BadCase{"FourBitsPerPixel", [] { return withDepth(4); }, true, "not 8 bits per pixel"},
        BadCase{"TwentyFourBitsPerPixel", [] { return withDepth(24); }, true,
                "not 8 bits per pixel"},
        BadCase{"ZeroBitsPerPixel", [] { return withDepth(0); }, false, "not 8 bits per pixel"},
        // 50 MB of 0xFF: the bit depth reads as -1.
        BadCase{"FiftyMegabytesOfFF", [] { return Bytes(50 << 20, 0xFF); }, true,
                "not 8 bits per pixel"}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(Pcx, DirectoryOfThatNameIsRefused) {
  std::filesystem::create_directory(dir.path("dir.pcx"));
  const std::string p = dir.path("dir.pcx");
  EXPECT_EQ(gfxLoadPCX(p.c_str(), nullptr, palette), nullptr);
  EXPECT_STREQ(gfxGetPCXError(), std::strerror(EISDIR));
  for (std::uint8_t v : palette) ASSERT_EQ(v, kUntouched);
}

// Refused at once: an open that waited for a FIFO's writer would never return
// (the alarm ends the test instead of letting it hang).
TEST_F(Pcx, WhatIsNotARegularFileIsRefusedWithoutWaiting) {
  ASSERT_EQ(::mkfifo(dir.path("fifo.pcx").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir.path("fifo.pcx"), dir.path("to-fifo.pcx"));
  std::filesystem::create_symlink("/dev/zero", dir.path("device.pcx"));
  dir.write("real.pcx", pcxFile({0x05}, pcxTrailer(40)));
  std::filesystem::create_symlink(dir.path("real.pcx"), dir.path("to-real.pcx"));
  ::alarm(10);
  for (const char* name : {"fifo.pcx", "to-fifo.pcx", "device.pcx"}) {
    const std::string p = dir.path(name);
    EXPECT_EQ(gfxLoadPCX(p.c_str(), nullptr, palette), nullptr) << name;
    EXPECT_STREQ(gfxGetPCXError(), "not a regular file") << name;
  }
  for (std::uint8_t v : palette) ASSERT_EQ(v, kUntouched);
  // A link to a picture is followed as before.
  Loaded image(gfxLoadPCX(dir.path("to-real.pcx").c_str(), nullptr, palette));
  ::alarm(0);
  EXPECT_TRUE(image) << gfxGetPCXError();
}

// The edge cases that still load: a header alone, and a header of the right
// depth before 50 MB of 0xFF (63-pixel runs of 0xFF, read no further than needed).
TEST_F(Pcx, HeaderAloneGivesAClearedImage) {
  EXPECT_EQ(load(pcxFile({})), Bytes(64000, 0));
}

TEST_F(Pcx, FiftyMegabytesOfFFAfterAGoodHeader) {
  EXPECT_EQ(load(pcxFile(Bytes(50 << 20, 0xFF)), true), Bytes(64000, 0xFF));
  for (std::uint8_t v : palette) ASSERT_EQ(v, 63);
}

#if defined(__GLIBC__)
// A stream that delivers `good` bytes of `data` and then fails with EIO.
struct FailingStream {
  const Bytes* data;
  std::size_t good, pos = 0;
  static ssize_t read(void* cookie, char* buf, std::size_t size) {
    auto* s = static_cast<FailingStream*>(cookie);
    if (s->pos >= s->good) {
      errno = EIO;
      return -1;
    }
    const std::size_t n = std::min(size, s->good - s->pos);
    std::memcpy(buf, s->data->data() + s->pos, n);
    s->pos += n;
    return static_cast<ssize_t>(n);
  }
};

// A read error while refilling is a failure, not the end of the picture.
TEST_F(Pcx, ReadErrorWhileRefillingFails) {
  const Bytes file = pcxFile(Bytes(20000, 0x01));
  for (std::size_t good : {128u + 0u, 128u + 5120u, 128u + 7000u}) {
    FailingStream stream{&file, good};
    cookie_io_functions_t io{};
    io.read = &FailingStream::read;
    std::FILE* f = fopencookie(&stream, "rb", io);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(pcxLoadFile(f, nullptr, nullptr), nullptr) << good;
    EXPECT_STREQ(gfxGetPCXError(), std::strerror(EIO));
    std::fclose(f);
  }
}
#endif

}  // namespace
