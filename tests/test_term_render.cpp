/*
 * Checks the path from a VGA picture to terminal output. monitorPicture places the picture among
 * the output pixels, termDacColours turns the palette into terminal colours, termSampleScreen
 * fills a grid of cells, and termEncodeScreen writes the escape sequences that turn the previous
 * grid into the next. One cell holds two output pixels, top and bottom. The colour mode must be
 * the same in all steps, because a TermColour is 0xRRGGBB in one mode and a palette index in the
 * other.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/hosts/terminal/cells.h"
#include "platform/machine/vga.h"

namespace {

// The upper half block, three bytes in UTF-8: the foreground colours the cell's top pixel and the
// background its bottom one.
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
  // In the first row the 4:3 frame is 133 wide, leaving (160 - 133) / 2 = 13 at the left. The
  // picture takes 400 of 480 lines, so 100 * 400 / 480 = 83 rows, starting at 8. With 350 lines it
  // is 100 * 400 / 350 = 114 rows, more than the screen has, hence the negative y.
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

// A picture of 4 x 4 blocks of 80 x 50 pixels, block (bx, by) holding index bx + 4 by.
std::vector<std::uint8_t> blocks() {
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x) pixels[y * kVgaWidth + x] = x / 80 + 4 * (y / 50);
  return pixels;
}

TEST(TermRender, CellsTakeTheUpperAndLowerPixelAndBandsAreBlack) {
  // The colours run from 100 to 355, so none can be mistaken for kBlack.
  TermColour colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = 100 + i;
  constexpr TermColour kBlack = 7;
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);  // neighbours all differ
  for (int y = 0; y < kVgaHeight; ++y)
    for (int x = 0; x < kVgaWidth; ++x) pixels[y * kVgaWidth + x] = (3 * x + 5 * y) & 0xFF;
  const auto at = [&](int x, int y) { return colours[pixels[y * kVgaWidth + x]]; };

  // 1:1, each pixel in its place; half size, the lower right pixel of each 2 x 2.
  TermScreen screen{320, 100, {}};
  termSampleScreen(pixels.data(), colours, kBlack, {0, 0, 320, 200}, screen);
  for (int r = 0; r < 100; ++r)
    for (int c = 0; c < 320; ++c) {
      ASSERT_EQ(screen.cells[r * 320 + c].top, at(c, 2 * r)) << r << "," << c;
      ASSERT_EQ(screen.cells[r * 320 + c].bottom, at(c, 2 * r + 1)) << r << "," << c;
    }
  screen = {160, 50, {}};
  termSampleScreen(pixels.data(), colours, kBlack, {0, 0, 160, 100}, screen);
  for (int r = 0; r < 50; ++r)
    for (int c = 0; c < 160; ++c) {
      // Cell row r covers output rows 2r and 2r + 1, and each of those steps two picture rows,
      // which gives 4r + 1 and 4r + 3.
      ASSERT_EQ(screen.cells[r * 160 + c].top, at(2 * c + 1, 4 * r + 1)) << r << "," << c;
      ASSERT_EQ(screen.cells[r * 160 + c].bottom, at(2 * c + 1, 4 * r + 3)) << r << "," << c;
    }

  // The picture in the middle 2 x 2 output pixels only: it straddles the rows.
  pixels = blocks();
  screen = {4, 2, {}};
  termSampleScreen(pixels.data(), colours, kBlack, {1, 1, 2, 2}, screen);
  // Output pixel (1, 1) samples the picture at (80, 50), which is block 1 + 4 * 1 = 5 and so
  // colour 105. Output row 1 is the bottom half of the first cell row and output row 2 the top
  // half of the second, so each drawn cell is half black.
  const std::vector<TermCell> expected = {
      {kBlack, kBlack}, {kBlack, 105}, {kBlack, 107}, {kBlack, kBlack},
      {kBlack, kBlack}, {113, kBlack}, {115, kBlack}, {kBlack, kBlack},
  };
  EXPECT_EQ(screen.cells, expected);
}

TEST(TermRender, FirstFrameDrawsEveryCellAndTheNextOnlyWhatChanged) {
  const TermCell redBlue{0xFF0000, 0x0000FF};
  const TermScreen first{2, 2, {redBlue, redBlue, {0x00FF00, 0x00FF00}, {0x00FF00, 0x000000}}};
  std::string out;
  // An empty previous screen forces a full draw. The second cell repeats the first one's colours,
  // so no new colour sequence is sent; a cell with equal halves becomes a space, which needs only
  // the background.
  termEncodeScreen({}, first, TermColours::True, out);
  EXPECT_EQ(out, std::string("\x1b[1H\x1b[38;2;255;0;0;48;2;0;0;255m") + kHalf + kHalf +
                     "\r\n\x1b[48;2;0;255;0m \x1b[38;2;0;255;0;48;2;0;0;0m" + kHalf);

  out.clear();
  // Equal screens must give no bytes at all, not even a cursor move.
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
  // Drawing cell 0 leaves the cursor on column 1, so cell 5 is four steps to the right and cell 6
  // needs no move. Cell 11 is row 1, column 3, sent as 2;4 because terminal positions count from
  // 1. The colours are sent once, as all four cells share them.
  for (int i : {0, 5, 6, 8 + 3}) after.cells[i] = b;
  std::string out;
  termEncodeScreen(before, after, TermColours::True, out);
  EXPECT_EQ(out, std::string("\x1b[1H\x1b[38;2;0;0;1;48;2;0;0;2m") + kHalf + "\x1b[4C" + kHalf +
                     kHalf + "\x1b[2;4H" + kHalf);
}

// Counts drawn cells as half blocks plus spaces. This works because the colour and cursor
// sequences contain no spaces.
std::size_t cellsDrawn(const std::string& out) {
  std::size_t n = 0;
  for (std::size_t i = 0; (i = out.find(kHalf, i)) != std::string::npos; i += 3) ++n;
  for (char c : out) n += c == ' ';
  return n;
}

TEST(TermRender, AChangedPixelRedrawsOnlyTheCellsThatShowIt) {
  VgaDacEntry dac[256];
  vgaDefaultPalette(dac);
  TermColour colours[256];
  termDacColours(dac, TermColours::True, colours);
  const MonitorRect picture = monitorPicture(Monitor::Square, 0xE3, 160, 100);

  auto pixels = blocks();
  TermScreen shown{160, 50, {}}, next{160, 50, {}};
  termSampleScreen(pixels.data(), colours, termBlack(TermColours::True), picture, shown);
  std::string out;
  termEncodeScreen({}, shown, TermColours::True, out);
  EXPECT_EQ(cellsDrawn(out), 160u * 50u);

  // At half size the patch covers output columns 100 and 101 and rows 50 and 51, which are the two
  // halves of cell row 25.
  for (int y = 100; y < 104; ++y)
    for (int x = 200; x < 204; ++x) pixels[y * kVgaWidth + x] = 40;  // a 2 x 1 cell patch
  termSampleScreen(pixels.data(), colours, termBlack(TermColours::True), picture, next);
  // Counting the differing cells directly gives the encoder's output something independent to be
  // held against.
  std::size_t differing = 0;
  for (std::size_t i = 0; i < next.cells.size(); ++i)
    differing += !(next.cells[i] == shown.cells[i]);
  out.clear();
  termEncodeScreen(shown, next, TermColours::True, out);
  EXPECT_EQ(differing, 2u);
  EXPECT_EQ(cellsDrawn(out), differing);
}

TEST(TermRender, Fallback256TakesTheNearestCubeOrGreyColour) {
  struct Case {
    std::uint8_t r, g, b;
    int index;
  };
  // Indices 16 to 231 are a cube, 16 + 36r + 6g + b, with levels 0, 95, 135, 175, 215 and 255; 232
  // to 255 are greys from 8 in steps of 10. Red 120 is 25 from 95 but 15 from 135, so it takes
  // level 2: 16 + 72 = 88.
  const Case cases[] = {
      {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},     {0, 0, 255, 21},
      {95, 135, 175, 67},   {128, 128, 128, 244}, {130, 127, 129, 244}, {8, 8, 8, 232},
      {238, 238, 238, 255}, {100, 0, 0, 52},      {120, 0, 0, 88},
  };
  for (const Case& c : cases)
    EXPECT_EQ(termNearest256(c.r, c.g, c.b), c.index)
        << int{c.r} << "," << int{c.g} << "," << int{c.b};
  // Each colour must map back to its own index, which is possible only because no grey in the ramp
  // equals a cube colour.
  for (int i = 16; i < 256; ++i) {
    const std::uint32_t c = termXtermRgb(i);
    EXPECT_EQ(termNearest256(c >> 16, c >> 8 & 0xFF, c & 0xFF), i);
  }

  // From the DAC's six bits: 63 is 255, 32 is 130 (a grey nearer 128 than 135).
  VgaDacEntry dac[256] = {};
  dac[1] = {63, 0, 0};
  dac[2] = {32, 32, 32};
  TermColour colours[256];
  termDacColours(dac, TermColours::Xterm256, colours);
  EXPECT_EQ(colours[0], 16u);
  EXPECT_EQ(colours[1], 196u);
  EXPECT_EQ(colours[2], 244u);
  EXPECT_EQ(termBlack(TermColours::Xterm256), 16u);
  // The same array now holds 0xRRGGBB values instead of palette indices.
  termDacColours(dac, TermColours::True, colours);
  EXPECT_EQ(colours[1], 0xFF0000u);
  EXPECT_EQ(colours[2], 0x828282u);

  // These are palette indices, so the encoder must use the 38;5 and 48;5 forms rather than 38;2
  // and 48;2.
  const TermScreen one{1, 1, {{196, 16}}};
  std::string out;
  termEncodeScreen({}, one, TermColours::Xterm256, out);
  EXPECT_EQ(out, std::string("\x1b[1H\x1b[38;5;196;48;5;16m") + kHalf);
}

}  // namespace
