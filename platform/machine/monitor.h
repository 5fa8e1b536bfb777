// The emulated monitor: where mode 0x13's 320 x 200 picture lands on a modern
// display, given how the monitor is set to read the sync code.
//
// A VGA monitor sizes its raster for the line count that the sync polarities
// announce. Mode 0x13 always sends 400 lines (each of the 200 rows twice):
// with the 400-line code they fill a 4:3 frame, so a pixel is 1.2 times taller
// than wide; with the 480-line code the same 400 lines fill 400/480 of the
// frame's height, so pixels come out square with black bands above and below.
#pragma once

#include <cstdint>

// How the emulated monitor shows mode 0x13's 400 lines.
enum class Monitor {
  Vga,     // as a VGA monitor does: sized by the sync code (480-line code: square pixels)
  Fill43,  // always fills a 4:3 frame
  Square,  // square pixels, no 4:3 correction
};

struct MonitorRect {
  int x, y, width, height;
  bool operator==(const MonitorRect&) const = default;
};

// Height over width of one picture pixel as this monitor shows it.
struct MonitorAspect {
  int num, den;  // in lowest terms: 6/5 for 1.2
  double value() const { return static_cast<double>(num) / den; }
};

MonitorAspect monitorPixelAspect(Monitor monitor, std::uint8_t miscOutput);

// The window's first size: the monitor's frame with each picture pixel
// `scale` output pixels wide (vga and 4:3: 320s x 240s; square: 320s x 200s).
MonitorRect monitorFrame(Monitor monitor, int scale);

// Where the picture goes in an output of `width` x `height` pixels: centred,
// the frame as large as fits. Where the output allows, every picture pixel is
// a whole number of output pixels on each axis in exactly the monitor's
// aspect (1.2 → 5 x 6, 10 x 12, ...); otherwise the largest frame of the
// right shape that fits, scaled by a fraction.
MonitorRect monitorPicture(Monitor monitor, std::uint8_t miscOutput, int width, int height);

// How a host draws the picture into its rectangle.
enum class MonitorScaling {
  Sharp,  // whole pixels where they fill at least 90 % of the output's limiting side, else sharp
  Whole,  // whole pixels wherever one whole scale fits
};

// The picture's rectangle and how to fill it. `smooth` false: each picture
// pixel is exactly `wholeX` x `wholeY` output pixels, drawn nearest neighbour.
// `smooth` true: the picture is first enlarged nearest neighbour by the whole
// factors just above its own scale (`wholeX` x `wholeY`), and that enlarged
// picture is drawn into the rectangle with linear filtering; every picture
// pixel then covers exactly its share of the rectangle, and only the output
// pixels astride an edge between two picture pixels blend them (at most one
// on each side of a pixel).
struct MonitorPlacement {
  MonitorRect picture;
  int wholeX, wholeY;
  bool smooth;
  bool operator==(const MonitorPlacement&) const = default;
};

// Where and how the picture goes in an output of `width` x `height` pixels.
// Whole factors (monitorPicture) are kept where they fill at least 90 % of
// the largest frame of the monitor's shape that fits (or, with Whole,
// wherever one fits); otherwise the picture fills that frame.
MonitorPlacement monitorPlacement(Monitor monitor, std::uint8_t miscOutput, int width, int height,
                                  MonitorScaling scaling);

// The share of the largest frame of the monitor's shape that fits in the
// output which the placement's frame fills along each side (1 when it fills it).
double monitorFill(Monitor monitor, int width, int height, const MonitorPlacement& placement);
