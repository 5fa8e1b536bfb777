// The 256-colour cells dithered: each output pixel's mean in the nearest xterm
// colour, and what that colour misses carried on to the pixels after it, so
// that from a little distance the picture keeps its shades.
#pragma once

#include "hosts/terminal/cells.h"
#include "machine/monitor.h"

// How much of each pixel's error the host carries on. Measured over four
// pictures in panes of 160 x 50 and 80 x 24 (bench/terminal_dither.cpp):
// 0.4 loses 0.6-0.9 dB pixel for pixel against the 24-bit means and wins
// 2.3-5.2 dB seen from a distance; 0.5 loses more than 1 dB on the shipped
// picture, and past 0.6 the distance figure falls again.
inline constexpr float kTermDitherStrength = 0.4f;

// `means` as termSampleScreen gives them in 24-bit colour, into xterm palette
// indices in `out` (the same size): Floyd-Steinberg error diffusion in sRGB
// values, serpentine, each pixel's error carried on times `strength` (0: the
// nearest colour of each mean alone). Outside `picture` (in output pixels,
// cols x 2 rows) black.
void termDither256(const TermScreen& means, MonitorRect picture, float strength, TermScreen& out);
