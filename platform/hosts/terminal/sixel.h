// The picture as DEC sixel graphics: colour register n is DAC entry n, so the
// registers carry the DAC itself and each pixel its index.
#pragma once

#include <cstdint>
#include <string>

#include "machine/vga.h"

// The percentage a six-bit DAC level travels as. Terminals turn a percentage
// p into 8 bits as p 255 / 100, rounded or truncated; either way the six
// bits come back on top.
int termSixelPercent(std::uint8_t six);

// Appends a sixel picture of the `width` x `height` `indices` (row by row),
// one pixel for each, at the cursor, defining first from `dac` the registers
// whose `define` is set (a terminal that keeps its registers from picture to
// picture needs only those that changed).
void termEncodeSixel(const std::uint8_t* indices, int width, int height,
                     const VgaDacEntry (&dac)[256], const bool (&define)[256], std::string& out);
