// Choosing the palette: up to `count` colours for the pixels (black first,
// always), each on the DAC's six-bit levels.
#pragma once

#include <cstdint>
#include <vector>

#include "colours/nearest.h"

struct ChosenPalette {
  NearestEntry colours;               // on the DAC's levels, as the screen shows them
  std::vector<std::uint8_t> nearest;  // each pixel's nearest entry
};

// `pixels`: sRGB values 0..255, three a pixel.
ChosenPalette choosePalette(const std::vector<float>& pixels, int count);
