// The terminal's pictures in pixels: where they go, how they are scaled, and
// each protocol's bytes decoded back by decoders of the test's own (kitty,
// iTerm2) or by libsixel's sixel2png (sixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "hosts/terminal/base64.h"
#include "hosts/terminal/compress.h"
#include "hosts/terminal/graphics.h"
#include "hosts/terminal/iterm.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/scale.h"
#include "hosts/terminal/sixel.h"
#include "hosts/terminal/tmux.h"
#include "terminal_pictures.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint8_t k480Lines = 0xE3, k400Lines = 0x63;

TEST(TermImageLayout, LargestWholeScaleThatFitsCentredOnTheCells) {
  struct Case {
    const char* what;
    Monitor monitor;
    std::uint8_t misc;
    TermPixelArea area;
    TermImageLayout expected;
  };
  const Case cases[] = {
      // xterm's 80 x 24 cells of 6 x 13, a row kept free: 480 x 299.
      {"xterm", Monitor::Vga, k480Lines, {80, 24, 6, 13, 1}, {1, 320, 200, 13, 4}},
      // kitty's 77 x 25 cells of 9 x 18, 693 x 450: twice, 640 x 400.
      {"kitty", Monitor::Vga, k480Lines, {77, 25, 9, 18}, {2, 640, 400, 3, 1}},
      {"exactly", Monitor::Vga, k480Lines, {80, 25, 8, 16}, {2, 640, 400, 0, 0}},
      {"one short", Monitor::Vga, k480Lines, {79, 25, 8, 16}, {1, 320, 200, 20, 6}},
      // The 400-line code: pixels 1.2 tall, 240 rows at each scale.
      {"4:3", Monitor::Vga, k400Lines, {80, 25, 8, 16}, {1, 320, 240, 20, 5}},
      {"fill 4:3", Monitor::Fill43, k480Lines, {160, 60, 8, 16}, {4, 1280, 960, 0, 0}},
      {"square", Monitor::Square, k400Lines, {80, 25, 8, 16}, {2, 640, 400, 0, 0}},
      // Limits: the scale asked for, and the terminal's largest picture.
      {"--scale 2", Monitor::Vga, k480Lines, {200, 60, 8, 16, 0, 0, 0, 2}, {2, 640, 400, 60, 18}},
      {"sixel limit",
       Monitor::Vga,
       k480Lines,
       {200, 60, 8, 16, 0, 1000, 1000},
       {3, 960, 600, 40, 11}},
      // Too small for even one terminal pixel a picture pixel: none.
      {"small", Monitor::Vga, k480Lines, {39, 24, 8, 16}, {}},
      {"no rows left", Monitor::Vga, k480Lines, {80, 1, 8, 16, 1}, {}},
      {"no cell size", Monitor::Vga, k480Lines, {80, 24, 0, 0}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(termLayoutImage(c.monitor, c.misc, c.area), c.expected) << c.what;
}

// The cell size: the kernel's pixels where the terminal gave them, else its answers.
TEST(TermImageLayout, CellSizeFromTheKernelElseTheAnswers) {
  TermReplies none, cell, area;
  cell.cellWidth = 9;
  cell.cellHeight = 18;
  area.areaWidth = 640;
  area.areaHeight = 400;
  struct Case {
    int pixelWidth, pixelHeight;
    const TermReplies* replies;
    int cellWidth, cellHeight;
  } const cases[] = {
      {484, 329, &cell, 6, 13},  // xterm's 80 x 25, its border counted in
      {0, 0, &cell, 9, 18},      // CSI 16 t
      {0, 0, &area, 8, 16},      // CSI 14 t over 80 x 25
      {0, 0, &none, 0, 0},       // nobody knows: cells
      {640, 0, &area, 8, 16},    // half an answer from the kernel is none
  };
  for (const Case& c : cases) {
    const TermPixelArea a = termPixelArea(80, 25, c.pixelWidth, c.pixelHeight, *c.replies);
    EXPECT_EQ(a.cellWidth, c.cellWidth) << c.pixelWidth << " x " << c.pixelHeight;
    EXPECT_EQ(a.cellHeight, c.cellHeight) << c.pixelWidth << " x " << c.pixelHeight;
  }
}

// Nearest neighbour against its definition: output (x, y) is picture pixel
// (x / scale, the row whose span holds the output row's centre).
TEST(TermImageScale, EveryPixelIsThePicturePixelUnderIt) {
  std::vector<std::uint8_t> picture(kVgaScreenBytes);
  std::mt19937 random(7);
  for (auto& p : picture) p = static_cast<std::uint8_t>(random());
  for (const TermImageLayout layout :
       {TermImageLayout{1, 320, 200}, TermImageLayout{3, 960, 600}, TermImageLayout{1, 320, 240},
        TermImageLayout{2, 640, 480}}) {
    std::vector<std::uint8_t> out;
    termScaleImage(picture.data(), layout, out);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(layout.width) * layout.height);
    int wrong = 0;
    for (int y = 0; y < layout.height; ++y)
      for (int x = 0; x < layout.width; ++x) {
        const double centre = (y + 0.5) * kVgaHeight / layout.height;
        const int sy = static_cast<int>(centre), sx = x / layout.scale;
        wrong +=
            out[static_cast<std::size_t>(y) * layout.width + x] != picture[sy * kVgaWidth + sx];
      }
    EXPECT_EQ(wrong, 0) << layout.width << " x " << layout.height;
  }
}

// Each of the 64 levels as a percentage that a terminal turns back into the
// same six bits, whether it rounds or truncates.
TEST(TermSixel, PercentagesKeepTheDacsSixBits) {
  for (int v = 0; v < 64; ++v) {
    const int p = termSixelPercent(static_cast<std::uint8_t>(v));
    ASSERT_GE(p, 0);
    ASSERT_LE(p, 100);
    EXPECT_EQ(p * 255 / 100 >> 2, v) << "truncated, level " << v;
    EXPECT_EQ((p * 255 + 50) / 100 >> 2, v) << "rounded, level " << v;
  }
}

TEST(TermBase64, KnownStrings) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}};
  for (const auto& [in, out] : cases) {
    std::string text;
    termAppendBase64(reinterpret_cast<const std::uint8_t*>(in), std::strlen(in), text);
    EXPECT_EQ(text, out);
    EXPECT_EQ(text.size(), termBase64Size(std::strlen(in)));
  }
}

// A DAC with the levels at the ends and in between on every channel.
void testDac(VgaDacEntry (&dac)[256]) {
  for (int i = 0; i < 256; ++i)
    dac[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((63 - i) & 63),
              static_cast<std::uint8_t>(i * 7 % 64)};
}

// 2 x 2: four entries, two of them the ends of the scale.
constexpr std::uint8_t kTiny[4] = {0, 63, 200, 255};

// Noise over all 256 entries, larger than one chunk of anything.
std::vector<std::uint8_t> noise(int width, int height) {
  std::vector<std::uint8_t> p(static_cast<std::size_t>(width) * height);
  std::mt19937 random(3);
  for (auto& v : p) v = static_cast<std::uint8_t>(random());
  return p;
}

TEST(TermKitty, EveryFormatDecodesToThePicture) {
  VgaDacEntry dac[256];
  testDac(dac);
  const auto big = noise(640, 400);
  for (const TermKittyFormat format :
       {TermKittyFormat::Rgb, TermKittyFormat::RgbDeflated, TermKittyFormat::Png}) {
    if (format != TermKittyFormat::Rgb && !termCompressionAvailable()) continue;
    for (const auto& [pixels, width, height] :
         {std::tuple{kTiny, 2, 2}, std::tuple{big.data(), 640, 400}}) {
      std::string out;
      ASSERT_TRUE(termEncodeKitty(pixels, width, height, dac, format, 5, out));
      std::vector<pictures::KittyPicture> shown;
      std::string error;
      ASSERT_TRUE(pictures::decodeKitty(out, shown, error)) << error;
      ASSERT_EQ(shown.size(), 1u);
      const auto& keys = shown[0].keys;
      const std::string what = "format " + std::to_string(static_cast<int>(format)) + ", " +
                               std::to_string(width) + " x " + std::to_string(height);
      EXPECT_EQ(pictures::differenceFrom(shown[0].picture, pixels, width, height, dac, true), "")
          << what;
      // Replaces image 5's one placement, quietly, the cursor left where it is.
      EXPECT_EQ(keys.at("i"), "5") << what;
      EXPECT_EQ(keys.at("p"), "1") << what;
      EXPECT_EQ(keys.at("q"), "2") << what;
      EXPECT_EQ(keys.at("C"), "1") << what;
      EXPECT_LE(shown[0].largestChunk, kTermKittyChunk) << what;
    }
  }
  EXPECT_EQ(termKittyDelete(5), "\x1b_Ga=d,d=I,i=5,q=2\x1b\\");
}

TEST(TermIterm, InlineImageDecodesToThePicture) {
  if (!termCompressionAvailable()) GTEST_SKIP() << "this build has no zlib: no PNG";
  VgaDacEntry dac[256];
  testDac(dac);
  const auto big = noise(320, 200);
  for (const auto& [pixels, width, height] :
       {std::tuple{kTiny, 2, 2}, std::tuple{big.data(), 320, 200}}) {
    std::string out;
    ASSERT_TRUE(termEncodeIterm(pixels, width, height, dac, out));
    std::vector<pictures::ItermPicture> shown;
    std::string error;
    ASSERT_TRUE(pictures::decodeIterm(out, shown, error)) << error;
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(pictures::differenceFrom(shown[0].picture, pixels, width, height, dac, true), "");
    // At its own size in pixels, not fitted to cells.
    EXPECT_EQ(shown[0].args.at("inline"), "1");
    EXPECT_EQ(shown[0].args.count("size"), 1u);  // checked against the file by the decoder
    EXPECT_EQ(shown[0].args.at("width"), std::to_string(width) + "px");
    EXPECT_EQ(shown[0].args.at("height"), std::to_string(height) + "px");
    EXPECT_EQ(shown[0].args.at("preserveAspectRatio"), "0");
  }
}

class TermSixelDecoded : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!pictures::sixelDecoderFound()) GTEST_SKIP() << "sixel2png (libsixel-bin) is not installed";
    dir = fs::temp_directory_path() / ("rotozoom-sixel-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(TermSixelDecoded, PicturesDecodeToTheScreenAtSixBits) {
  VgaDacEntry dac[256];
  testDac(dac);
  const auto big = noise(320, 200);
  // Heights that end a band exactly and mid-way.
  const auto odd = noise(7, 13);
  bool all[256];
  std::fill(std::begin(all), std::end(all), true);
  for (const auto& [pixels, width, height] :
       {std::tuple{kTiny, 2, 2}, std::tuple{big.data(), 320, 200}, std::tuple{odd.data(), 7, 13}}) {
    std::string out;
    termEncodeSixel(pixels, width, height, dac, all, out);
    pictures::Picture shown;
    std::string error;
    ASSERT_TRUE(pictures::decodeSixel(out, dir, shown, error)) << error;
    EXPECT_EQ(pictures::differenceFrom(shown, pixels, width, height, dac), "")
        << width << " x " << height;
  }
}

// The host's presents: the first clears the screen and sends the whole
// palette, an unchanged screen sends nothing, and with registers the
// terminal keeps, a changed DAC sends only the entries that changed.
TEST(TermImagePresent, SendsOnlyWhatChanged) {
  std::vector<std::uint8_t> memory(kVgaMemoryBytes);
  VgaAdapter vga{};
  vgaPowerOn(vga, memory.data());
  vgaBiosVideo(vga, kVgaModeGraphics);
  vga.miscOutput = k480Lines;
  // The test notes each change of the screen, as the machine does each frame.
  const auto noted = std::make_unique<VgaSnapshot>();
  vgaNoteScreen(vga, *noted);
  TermReplies xterm;
  xterm.answered = xterm.sixel = true;
  xterm.privateRegisters = 1;
  TermImageState state;
  state.terminal = termImageTerminal(TermGraphics::Sixel, xterm);
  const TermPixelArea area{80, 24, 6, 13};

  std::string first, again, changed;
  ASSERT_TRUE(termPresentImage(state, vga, Monitor::Vga, area, first));
  EXPECT_TRUE(first.starts_with("\x1b[0;48;5;16m\x1b[2J\x1b[0m\x1b[?1070l")) << first.substr(0, 40);
  EXPECT_NE(first.find("\x1b[5;14H\x1bP9;1q\"1;1;320;200#0;2;"), std::string::npos);
  EXPECT_NE(first.find("#255;2;"), std::string::npos);
  ASSERT_TRUE(termPresentImage(state, vga, Monitor::Vga, area, again));
  EXPECT_EQ(again, "");
  vga.dac[9] = {1, 2, 3};
  vgaNoteScreen(vga, *noted);
  ASSERT_TRUE(termPresentImage(state, vga, Monitor::Vga, area, changed));
  EXPECT_EQ(changed.find("\x1b[2J"), std::string::npos);
  const std::size_t registers = changed.find('#');
  ASSERT_NE(registers, std::string::npos);
  const std::string entry9 = "#9;2;" + std::to_string(termSixelPercent(1)) + ";" +
                             std::to_string(termSixelPercent(2)) + ";" +
                             std::to_string(termSixelPercent(3)) + "#0!";
  EXPECT_EQ(changed.substr(registers, entry9.size()), entry9);
  // Giving the terminal back ends the shared registers as they were.
  EXPECT_EQ(termImageLeave(state.terminal), "\x1b[?1070h\x1b[2J");

  // Where each picture has registers of its own: those it uses, every time.
  TermReplies privateOnly = xterm;
  privateOnly.privateRegisters = 3;
  TermImageState own;
  own.terminal = termImageTerminal(TermGraphics::Sixel, privateOnly);
  std::string a, b;
  ASSERT_TRUE(termPresentImage(own, vga, Monitor::Vga, area, a));
  EXPECT_EQ(a.find("\x1b[?1070"), std::string::npos);
  vga.dac[9] = {4, 5, 6};
  vgaNoteScreen(vga, *noted);
  ASSERT_TRUE(termPresentImage(own, vga, Monitor::Vga, area, b));
  EXPECT_NE(b.find("#0;2;"), std::string::npos);  // the screen is all entry 0
  EXPECT_EQ(b.find("#9;2;"), std::string::npos);

  // Too small for one pixel a picture pixel: nothing, and the host draws cells.
  std::string none;
  EXPECT_FALSE(termPresentImage(state, vga, Monitor::Vga, {40, 12, 6, 13}, none));
  EXPECT_EQ(none, "");
  termImageOff(state, none);
  EXPECT_EQ(none, "\x1b[2J");
}

// Inside tmux, named pictures go through its passthrough to the terminal
// outside: the picture and what deletes it wrapped, every Escape doubled; the
// clearing of the screen to tmux itself, which keeps the pane's text.
TEST(TermImagePresent, ThroughTmuxThePicturesAreWrapped) {
  EXPECT_EQ(termTmuxWrapped("\x1b_Ga=d\x1b\\"), "\x1bPtmux;\x1b\x1b_Ga=d\x1b\x1b\\\x1b\\");
  std::vector<std::uint8_t> memory(kVgaMemoryBytes);
  VgaAdapter vga{};
  vgaPowerOn(vga, memory.data());
  vgaBiosVideo(vga, kVgaModeGraphics);
  TermReplies kitty;
  kitty.answered = kitty.kitty = true;
  TermImageState state;
  state.terminal = termImageTerminal(TermGraphics::Kitty, kitty, {}, true);
  std::string out;
  ASSERT_TRUE(termPresentImage(state, vga, Monitor::Vga, {80, 25, 8, 16}, out));
  const std::string clear = "\x1b[0;48;5;16m\x1b[2J\x1b[0m";
  ASSERT_TRUE(out.starts_with(clear + "\x1bPtmux;\x1b\x1b[")) << out.substr(0, 60);
  EXPECT_TRUE(out.ends_with("\x1b\x1b\\\x1b\\"));
  // Unwrapped, what went through is the picture as it would go outside tmux.
  std::string inside;
  const std::string wrapped = out.substr(clear.size() + 7, out.size() - clear.size() - 9);
  for (std::size_t i = 0; i < wrapped.size(); ++i) {
    inside += wrapped[i];
    if (wrapped[i] == '\x1b') ++i;  // the doubled Escape
  }
  std::vector<pictures::KittyPicture> shown;
  std::string error;
  ASSERT_TRUE(pictures::decodeKitty(inside, shown, error)) << error;
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(termImageLeave(state.terminal), termTmuxWrapped(termKittyDelete(kTermKittyImage)));
  EXPECT_TRUE(termImageAbort(state.terminal).starts_with("\x1b\\\x1bPtmux;"));
  // The questions too, each on its own, the device attributes last.
  const std::string q = termQueries({}, true);
  EXPECT_TRUE(q.starts_with("\x1bPtmux;\x1b\x1b_Gi=31"));
  EXPECT_TRUE(q.ends_with(termTmuxWrapped("\x1b[c")));
}

}  // namespace
