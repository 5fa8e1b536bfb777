// The picture as character cells: each cell of the terminal shows two output
// pixels, one above the other, as an upper half block whose foreground is the
// upper pixel and whose background the lower. A cell is about twice as tall as
// wide, so these pixels are about square; where the terminal says how large
// its cells are, the picture is shaped for the pixels as they are.
//
// An output pixel is the mean of the picture pixels under it, each weighted by
// how much of it the output pixel covers: a 320 x 200 picture shown in far
// fewer pixels keeps its thin strokes and fine patterns as shades instead of
// breaking them up. Where the picture lands at a whole number of output pixels
// per picture pixel, each output pixel covers one picture pixel and shows its
// colour exactly.
//
// Pure functions: the terminal host feeds them the adapter and writes what
// they build; the tests look at what they build. The colours matched are in
// cells_colours.cpp, the sampling in cells_sample.cpp, the escapes in
// cells_encode.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/monitor.h"
#include "machine/vga.h"

// What the terminal is told colours in.
enum class TermColours {
  True,      // 24-bit: "ESC [ 38 ; 2 ; r ; g ; b m"
  Xterm256,  // the nearest of the xterm palette: "ESC [ 38 ; 5 ; n m"
};

// Below this many columns or rows the picture would be a smudge: a one-line
// message shows instead.
inline constexpr int kTermMinCols = 40;
inline constexpr int kTermMinRows = 12;

// A colour as the terminal is told it: 0xRRGGBB, or an xterm palette index.
using TermColour = std::uint32_t;

struct TermCell {
  TermColour top, bottom;
  bool operator==(const TermCell&) const = default;
};

struct TermScreen {
  int cols = 0, rows = 0;
  std::vector<TermCell> cells;  // row-major, cols * rows
};

// A colour of 8-bit channels as 0xRRGGBB.
constexpr TermColour termRgb(int red, int green, int blue) {
  return static_cast<TermColour>(red << 16 | green << 8 | blue);
}

// The xterm palette's colour `index` (16..255: the 6 x 6 x 6 cube and the grey
// ramp) as 0xRRGGBB.
std::uint32_t termXtermRgb(int index);

// The nearest colour of the cube and the grey ramp as the eye judges it: by
// distance in the Oklab space, where equal distances look about equally
// different, together with plain RGB distance so that the colour also stays
// near in value. The first sixteen are left out: each terminal's theme sets
// them differently.
int termNearest256(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// The same for the colour rounded to the DAC's six bits a channel, looked up
// once and kept: what the sampler gives each mean.
int termNearest256Kept(std::uint8_t red, std::uint8_t green, std::uint8_t blue);

// Where the sampler takes its means. Srgb, what the host uses: of the values
// as stored, as most picture scalers do (measured against them it scores 6 to
// 8 dB better). Light: of the light the pixels give, so that a fine pattern of
// black and white looks as bright as it is; kept for measuring.
enum class TermAverage { Light, Srgb };

// The DAC's colours made ready for the sampler.
struct TermPalette {
  TermColours mode = TermColours::True;
  TermAverage average = TermAverage::Srgb;
  std::uint16_t level[256][3]{};  // each entry's channels where means are taken, 0..65535
};

// The colour each DAC entry shows as, and black for the bands.
void termDacColours(const VgaDacEntry (&dac)[256], TermColours mode, TermPalette& out,
                    TermAverage average = TermAverage::Srgb);
TermColour termBlack(TermColours mode);

// Samples the 320 x 200 `pixels` into the cells of `screen`, which has its
// size already: each output pixel the mean of the picture pixels it covers,
// in the terminal's colours. `picture` is where the picture lands in the
// screen's cols x 2 rows output pixels (monitorPicture: the window's
// geometry), and outside it is black.
void termSampleScreen(const std::uint8_t* pixels, const TermPalette& palette, MonitorRect picture,
                      TermScreen& screen);

// Where the picture lands in the cols x 2 rows output pixels of cells that
// are `cellWidth` x `cellHeight` of the terminal's pixels (0: not known,
// taken as twice as tall as wide): the monitor's geometry kept on the screen,
// whatever the shape of the output pixels.
MonitorRect termCellPicture(Monitor monitor, std::uint8_t miscOutput, int cols, int rows,
                            int cellWidth, int cellHeight);

// Appends to `out` what turns a terminal that shows `shown` into one that
// shows `next`: only the cells that differ, each reached by the shortest
// cursor move and with only the colours that change. When `shown` has another
// size (empty: the terminal shows something else), every cell is drawn.
void termEncodeScreen(const TermScreen& shown, const TermScreen& next, TermColours mode,
                      std::string& out);
