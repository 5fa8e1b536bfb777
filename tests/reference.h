// The renderer written the plain way, term by term: the oracle that every
// faster path must match bit for bit.
#pragma once

#include <cstdint>

#include "gfx/gfx.h"

inline void referenceRotate(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                            std::int16_t scale) {
  const std::int32_t c = cosTab[255 - angle];
  const std::int32_t s = sinTab[255 - angle];
  const std::int32_t zoom = scaleTab[scale];
  for (std::int16_t y = -100; y < 100; ++y) {
    const auto ys = static_cast<std::int16_t>((y * s) >> 10);
    const auto yc = static_cast<std::int16_t>((y * c) >> 10);
    for (std::int16_t x = -160; x < 160; ++x) {
      const auto xT = static_cast<std::int16_t>(((((x * c) >> 10) - ys) * zoom) >> 10);
      const auto yT = static_cast<std::int16_t>(((((x * s) >> 10) + yc) * zoom) >> 10);
      if (xT <= -160 || xT >= 160 || yT <= -100 || yT >= 100) continue;
      screen[yTab[y + 100] + x + 160] = image[yTab[yT + 100] + xT + 160];
    }
  }
}

// The demo's sweep: angle 0..255..0 and scale 0..127..0, one step per frame.
struct Sweep {
  std::int16_t angle = 0, aDir = 1, scale = 0, sDir = 1;
  void step() {
    angle += aDir;
    if (angle >= 255)
      aDir = -1;
    else if (angle < 1)
      aDir = 1;
    scale += sDir;
    if (scale >= 127)
      sDir = -1;
    else if (scale < 1)
      sDir = 1;
  }
};
