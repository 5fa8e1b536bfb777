// Each pixel an entry of the palette: error diffusion that spreads the
// difference between the colour wanted and the colour shown over the pixels
// not yet done, bounded so that it never takes a far colour. The entry shown
// is the nearest to the colour wanted by a distance that counts a difference
// of light more than one of hue, so that what is scattered is mostly hue.
#pragma once

#include <cstdint>
#include <vector>

#include "colours/nearest.h"

// `pixels`: width x height sRGB values 0..255, three a pixel; `ownNearest`:
// each one's nearest entry of the palette. `entries` gets the entry shown for each.
void ditherPixels(const std::vector<float>& pixels, int width, int height,
                  const NearestEntry& palette, const std::vector<std::uint8_t>& ownNearest,
                  std::uint8_t* entries);
