// The terminal's cells: the picture's geometry in cells of any size, its
// sampling, and the encoder's first frame, changed cells and cursor moves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "base/colour.h"
#include "hosts/terminal/cells.h"
#include "machine/vga.h"

namespace {

constexpr char kHalf[] = "\xE2\x96\x80";

// The terminal's output pixels are cols x 2 rows, about square: the window's
// geometry at the sizes of terminals.
TEST(TermRender, PictureHasTheWindowsGeometryForEachMonitorSetting) {
  struct Case {
    Monitor monitor;
    std::uint8_t misc;
    int width, height;
    MonitorRect rect;
  };
  const Case cases[] = {
      // 160 x 50 cells: 160 x 100 square pixels. The 4:3 frame is 133 x 100.
      {Monitor::Vga, 0xE3, 160, 100, {13, 8, 133, 83}},   // 480-line code: square, bands
      {Monitor::Vga, 0x63, 160, 100, {13, 0, 133, 100}},  // 400-line code fills the frame
      {Monitor::Fill43, 0xE3, 160, 100, {13, 0, 133, 100}},
      {Monitor::Square, 0xE3, 160, 100, {0, 0, 160, 100}},
      {Monitor::Square, 0x63, 80, 100, {0, 25, 80, 50}},
      {Monitor::Vga, 0xE3, 80, 100, {0, 25, 80, 50}},      // narrow: bands above and below
      {Monitor::Vga, 0xA3, 160, 100, {13, -7, 133, 114}},  // 350-line code overhangs
      {Monitor::Vga, 0xE3, 400, 240, {40, 20, 320, 200}},  // 400 x 120 cells: 1:1
  };
  for (const Case& c : cases)
    EXPECT_EQ(monitorPicture(c.monitor, c.misc, c.width, c.height), c.rect)
        << static_cast<int>(c.monitor) << " misc " << int{c.misc} << " " << c.width << "x"
        << c.height;
}

// Where the terminal says how large its cells are, the picture keeps its
// shape on the screen (the 480-line code: 320 x 200 of square pixels, 1.6
// across to down), cells of any proportions; unknown or 1:2 cells are as above.
TEST(TermRender, PictureKeepsItsShapeInCellsOfAnySize) {
  struct Case {
    const char* what;
    int cols, rows, cellWidth, cellHeight;
  };
  const Case cases[] = {
      {"xterm's 6 x 13", 160, 50, 6, 13}, {"xterm's 6 x 13, 80 x 24", 80, 24, 6, 13},
      {"kitty's 9 x 20", 120, 40, 9, 20}, {"square cells", 100, 60, 10, 10},
      {"8 x 16", 160, 50, 8, 16},         {"wide, 7 x 12", 200, 50, 7, 12},
  };
  for (const Case& c : cases) {
    const MonitorRect r =
        termCellPicture(Monitor::Vga, 0xE3, c.cols, c.rows, c.cellWidth, c.cellHeight);
    // On the screen: a cell across, half a cell down.
    const double shape = (r.width * c.cellWidth) / (r.height * c.cellHeight / 2.0);
    EXPECT_NEAR(shape, 1.6, 1.6 * 0.03) << c.what << ": " << r.width << " x " << r.height;
    // As large as fits: it touches two opposite sides (to a pixel), centred.
    EXPECT_TRUE(std::abs(r.width - c.cols) <= 1 || std::abs(r.height - 2 * c.rows) <= 1 ||
                r.height >= 2 * c.rows * 5 / 6 - 1)
        << c.what;
    EXPECT_LE(std::abs(2 * r.x + r.width - c.cols), 1) << c.what;
  }
  for (const auto& [w, h] : {std::pair{0, 0}, std::pair{8, 16}, std::pair{0, 13}})
    EXPECT_EQ(termCellPicture(Monitor::Vga, 0xE3, 160, 50, w, h),
              monitorPicture(Monitor::Vga, 0xE3, 160, 100))
        << w << " x " << h;
}

// A picture of 4 x 4 blocks of 80 x 50 pixels, block (bx, by) holding index bx + 4 by.
std::vector<std::uint8_t> blocks() {
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x) pixels[y * kVgaWidth + x] = x / 80 + 4 * (y / 50);
  return pixels;
}

// The colour a DAC entry shows as, 0xRRGGBB.
std::uint32_t shownAs(VgaDacEntry e) {
  return static_cast<std::uint32_t>(dacTo8(e.red) << 16 | dacTo8(e.green) << 8 | dacTo8(e.blue));
}

template <class Entry>
TermPalette paletteOf(TermColours mode, Entry entry) {
  VgaDacEntry dac[256];
  for (int i = 0; i < 256; ++i) dac[i] = entry(i);
  TermPalette palette;
  termDacColours(dac, mode, palette);
  return palette;
}

// Every entry a different colour.
VgaDacEntry rainbow(int i) {
  return {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((3 * i + 20) & 63),
          static_cast<std::uint8_t>((7 * i + 40) & 63)};
}

// What the output pixel (x, y) of `screen` shows.
TermColour at(const TermScreen& screen, int x, int y) {
  const TermCell& cell = screen.cells[(y / 2) * screen.cols + x];
  return y % 2 ? cell.bottom : cell.top;
}

TEST(TermRender, AWholeNumberScaleKeepsEveryPixelCrisp) {
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);  // neighbours all differ
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x) pixels[y * kVgaWidth + x] = (3 * x + 5 * y) & 0xFF;
  struct Case {
    int cols, rows;
    MonitorRect picture;
    int scale;
  };
  const Case cases[] = {
      {320, 100, {0, 0, 320, 200}, 1},
      {400, 120, {40, 20, 320, 200}, 1},  // bands all round
      {640, 200, {0, 0, 640, 400}, 2},
      {660, 201, {10, 1, 640, 400}, 2},  // the picture's rows straddle the cells
  };
  for (const TermColours mode : {TermColours::True, TermColours::Xterm256}) {
    const TermPalette palette = paletteOf(mode, rainbow);
    TermColour shown[256];
    for (int i = 0; i < 256; ++i) {
      const std::uint32_t rgb = shownAs(rainbow(i));
      shown[i] =
          mode == TermColours::True ? rgb : termNearest256(rgb >> 16, rgb >> 8 & 0xFF, rgb & 0xFF);
    }
    for (const Case& c : cases) {
      TermScreen screen{c.cols, c.rows, {}};
      termSampleScreen(pixels.data(), palette, c.picture, screen);
      for (int y = 0; y < 2 * c.rows; ++y)
        for (int x = 0; x < c.cols; ++x) {
          const int px = x - c.picture.x, py = y - c.picture.y;
          const bool inside = px >= 0 && px < c.picture.width && py >= 0 && py < c.picture.height;
          const TermColour expected =
              inside ? shown[pixels[py / c.scale * kVgaWidth + px / c.scale]] : termBlack(mode);
          ASSERT_EQ(at(screen, x, y), expected) << static_cast<int>(mode) << " " << c.cols << "x"
                                                << c.rows << " at " << x << "," << y;
        }
    }
  }
}

// The mean of each channel's values, rounded.
std::uint32_t meanOf(std::initializer_list<std::uint32_t> colours) {
  std::uint32_t out = 0;
  for (int shift : {16, 8, 0}) {
    std::uint32_t sum = 0;
    for (std::uint32_t c : colours) sum += c >> shift & 0xFF;
    const auto n = static_cast<std::uint32_t>(colours.size());
    out |= (sum + n / 2) / n << shift;
  }
  return out;
}

// Means are of the values as stored, not of the light they give: a checkered
// black and white is grey 128, not 188. Measured against the same pictures
// scaled the usual way, that scores 6 to 8 dB better, with half the mean
// colour difference.
TEST(TermRender, HalfSizeShowsEachTwoByTwoBlocksMean) {
  // Block (bx, by) holds entries 4k .. 4k + 3 (k = (bx + by) % 4) in its four
  // pixels, left to right and top to bottom.
  const VgaDacEntry quads[16] = {
      {0, 0, 0},  {63, 63, 63}, {63, 63, 63}, {0, 0, 0},  // checkered black and white
      {4, 8, 16}, {8, 12, 16},  {12, 16, 16}, {16, 20, 16}, {63, 0, 0},   {0, 63, 0},
      {0, 0, 63}, {0, 0, 0},    {32, 32, 32}, {32, 32, 32}, {32, 32, 32}, {1, 2, 3},
  };
  const auto entry = [&](int i) { return quads[i % 16]; };
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x)
      pixels[y * kVgaWidth + x] =
          static_cast<std::uint8_t>(4 * ((x / 2 + y / 2) % 4) + x % 2 + 2 * (y % 2));
  std::uint32_t means[4];
  for (int k = 0; k < 4; ++k)
    means[k] = meanOf({shownAs(quads[4 * k]), shownAs(quads[4 * k + 1]), shownAs(quads[4 * k + 2]),
                       shownAs(quads[4 * k + 3])});
  EXPECT_EQ(means[0], 0x808080u);

  TermScreen screen{160, 50, {}};
  termSampleScreen(pixels.data(), paletteOf(TermColours::True, entry), {0, 0, 160, 100}, screen);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 160; ++x) ASSERT_EQ(at(screen, x, y), means[(x + y) % 4]) << x << "," << y;
}

TEST(TermRender, EachOutputPixelWeighsThePictureAreasItCovers) {
  const auto grey = [](int i) {  // entry i shows as grey 16 i
    const auto v = static_cast<std::uint8_t>(4 * i);
    return VgaDacEntry{v, v, v};
  };
  const TermPalette palette = paletteOf(TermColours::True, grey);
  const auto mean = [&](std::initializer_list<int> entries) {
    std::uint32_t sum = 0;
    for (int i : entries) sum += shownAs(grey(i)) & 0xFF;
    return static_cast<TermColour>((sum + 2) / 4 * 0x010101);
  };

  // The picture in the middle 2 x 2 output pixels of 4 x 4, straddling the
  // rows: each covers four blocks; outside is black.
  const auto pixels = blocks();
  TermScreen screen{4, 2, {}};
  termSampleScreen(pixels.data(), palette, {1, 1, 2, 2}, screen);
  const std::vector<TermCell> expected = {
      {0, 0}, {0, mean({0, 1, 4, 5})},   {0, mean({2, 3, 6, 7})},     {0, 0},
      {0, 0}, {mean({8, 9, 12, 13}), 0}, {mean({10, 11, 14, 15}), 0}, {0, 0},
  };
  EXPECT_EQ(screen.cells, expected);

  // Three output pixels over two halves of 160: each covers 106 2/3 picture
  // pixels, so the middle one takes half of each.
  std::vector<std::uint8_t> halves(kVgaScreenBytes);
  for (std::size_t i = 0; i < halves.size(); ++i) halves[i] = i % kVgaWidth < 160 ? 0 : 8;
  ASSERT_EQ(shownAs(grey(8)), 0x828282u);
  TermScreen three{3, 1, {}};
  termSampleScreen(halves.data(), palette, {0, 0, 3, 2}, three);
  EXPECT_EQ(three.cells,
            (std::vector<TermCell>{{0, 0}, {0x414141, 0x414141}, {0x828282, 0x828282}}));
  // One output pixel for the whole picture: its mean.
  TermScreen one{1, 1, {}};
  termSampleScreen(halves.data(), palette, {0, 0, 1, 1}, one);
  EXPECT_EQ(one.cells, (std::vector<TermCell>{{0x414141, 0}}));
}

TEST(TermRender, FirstFrameDrawsEveryCellAndTheNextOnlyWhatChanged) {
  const TermCell redBlue{0xFF0000, 0x0000FF};
  const TermScreen first{2, 2, {redBlue, redBlue, {0x00FF00, 0x00FF00}, {0x00FF00, 0x000000}}};
  std::string out;
  termEncodeScreen({}, first, TermColours::True, out);
  EXPECT_EQ(out, std::string("\x1b[1H\x1b[38;2;255;0;0;48;2;0;0;255m") + kHalf + kHalf +
                     "\r\n\x1b[48;2;0;255;0m \x1b[38;2;0;255;0;48;2;0;0;0m" + kHalf);

  out.clear();
  termEncodeScreen(first, first, TermColours::True, out);
  EXPECT_EQ(out, "");

  TermScreen second = first;
  second.cells[1] = {0xFF0000, 0x00FF00};
  out.clear();
  termEncodeScreen(first, second, TermColours::True, out);
  EXPECT_EQ(out, std::string("\x1b[1;2H\x1b[38;2;255;0;0;48;2;0;255;0m") + kHalf);
}

TEST(TermRender, CursorTakesTheShortestMoveToTheNextChangedCell) {
  const TermCell a{0, 0}, b{1, 2};
  TermScreen before{8, 2, std::vector<TermCell>(16, a)};
  TermScreen after = before;
  for (int i : {0, 5, 6, 8 + 3}) after.cells[i] = b;
  std::string out;
  termEncodeScreen(before, after, TermColours::True, out);
  EXPECT_EQ(out, std::string("\x1b[1H\x1b[38;2;0;0;1;48;2;0;0;2m") + kHalf + "\x1b[4C" + kHalf +
                     kHalf + "\x1b[2;4H" + kHalf);
}

std::size_t cellsDrawn(const std::string& out) {
  std::size_t n = 0;
  for (std::size_t i = 0; (i = out.find(kHalf, i)) != std::string::npos; i += 3) ++n;
  for (char c : out) n += c == ' ';
  return n;
}

TEST(TermRender, AChangedPixelRedrawsOnlyTheCellsThatShowIt) {
  VgaDacEntry dac[256];
  vgaDefaultPalette(dac);
  TermPalette colours;
  termDacColours(dac, TermColours::True, colours);
  const MonitorRect picture = monitorPicture(Monitor::Square, 0xE3, 160, 100);

  auto pixels = blocks();
  TermScreen shown{160, 50, {}}, next{160, 50, {}};
  termSampleScreen(pixels.data(), colours, picture, shown);
  std::string out;
  termEncodeScreen({}, shown, TermColours::True, out);
  EXPECT_EQ(cellsDrawn(out), 160u * 50u);

  for (int y = 100; y < 104; ++y)
    for (int x = 200; x < 204; ++x) pixels[y * kVgaWidth + x] = 40;  // a 2 x 1 cell patch
  termSampleScreen(pixels.data(), colours, picture, next);
  std::size_t differing = 0;
  for (std::size_t i = 0; i < next.cells.size(); ++i)
    differing += !(next.cells[i] == shown.cells[i]);
  out.clear();
  termEncodeScreen(shown, next, TermColours::True, out);
  EXPECT_EQ(differing, 2u);
  EXPECT_EQ(cellsDrawn(out), differing);
}

TEST(TermRender, Fallback256TakesTheNearestCubeOrGreyColourByEye) {
  struct Case {
    std::uint8_t r, g, b;
    int index;
  };
  const Case cases[] = {
      {0, 0, 0, 16},
      {255, 255, 255, 231},
      {255, 0, 0, 196},
      {0, 0, 255, 21},
      {95, 135, 175, 67},
      {128, 128, 128, 244},
      {130, 127, 129, 244},
      {8, 8, 8, 232},
      {238, 238, 238, 255},
      {100, 0, 0, 52},
      {120, 0, 0, 88},
      // Where plain RGB distance takes another colour: a green and an olive
      // that it makes dark grey (238), a pale green it makes light grey (252),
      // a sky blue it makes teal (31).
      {34, 108, 49, 22},
      {71, 92, 36, 58},
      {199, 224, 195, 187},
      {18, 116, 191, 25},
  };
  for (const Case& c : cases)
    EXPECT_EQ(termNearest256(c.r, c.g, c.b), c.index)
        << int{c.r} << "," << int{c.g} << "," << int{c.b};
  for (int i = 16; i < 256; ++i) {
    const std::uint32_t c = termXtermRgb(i);
    EXPECT_EQ(termNearest256(c >> 16, c >> 8 & 0xFF, c & 0xFF), i);
  }

  // The sampler's colours from the DAC's six bits: 63 is 255, 32 is 130 (a
  // grey nearer 128 than 135). Rows of entry 1 and 2 at 1:1.
  const auto entry = [](int i) {
    return i == 1 ? VgaDacEntry{63, 0, 0} : i == 2 ? VgaDacEntry{32, 32, 32} : VgaDacEntry{};
  };
  std::vector<std::uint8_t> rows(kVgaScreenBytes);
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i / kVgaWidth % 2 ? 2 : 1;
  TermScreen screen{320, 100, {}};
  termSampleScreen(rows.data(), paletteOf(TermColours::Xterm256, entry), {0, 0, 320, 200}, screen);
  EXPECT_EQ(screen.cells, std::vector<TermCell>(320 * 100, {196, 244}));
  termSampleScreen(rows.data(), paletteOf(TermColours::True, entry), {0, 0, 320, 200}, screen);
  EXPECT_EQ(screen.cells, std::vector<TermCell>(320 * 100, {0xFF0000, 0x828282}));
  EXPECT_EQ(termBlack(TermColours::Xterm256), 16u);

  // Means too take the nearest by eye: halves of the green and the sky blue.
  // A mean is matched as the DAC colour nearest it (six bits a channel), which
  // these two are.
  const auto mix = [](int i) {
    return i == 1 ? VgaDacEntry{0, 54, 24} : i == 2 ? VgaDacEntry{17, 0, 0} : VgaDacEntry{};
  };
  std::vector<std::uint8_t> checkered(kVgaScreenBytes);
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x) checkered[y * kVgaWidth + x] = (x + y) % 2 ? 2 : 1;
  TermScreen half{160, 50, {}};
  termSampleScreen(checkered.data(), paletteOf(TermColours::Xterm256, mix), {0, 0, 160, 100}, half);
  const std::uint32_t meanColour = meanOf({shownAs(mix(1)), shownAs(mix(2))});
  EXPECT_EQ(half.cells[0].top, static_cast<TermColour>(termNearest256(
                                   meanColour >> 16, meanColour >> 8 & 0xFF, meanColour & 0xFF)));
  EXPECT_EQ(half.cells[0].top, 22u);

  const TermScreen one{1, 1, {{196, 16}}};
  std::string out;
  termEncodeScreen({}, one, TermColours::Xterm256, out);
  EXPECT_EQ(out, std::string("\x1b[1H\x1b[38;5;196;48;5;16m") + kHalf);
}

}  // namespace
