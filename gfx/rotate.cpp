// The renderer: the plain loop every path must draw byte for byte, and the
// routine set's call, which takes the fastest path this processor has.
#include "gfx/gfx.h"
#include "rotate_paths.h"

void rotatePlain(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                 std::int16_t scale) {
  const std::int32_t c = cosTab[255 - angle];
  const std::int32_t s = sinTab[255 - angle];
  const std::int32_t zoom = scaleTab[scale];

  for (std::int16_t y = -100; y < 100; ++y) {
    // Each product is rounded down on its own before the terms meet.
    const auto ys = static_cast<std::int16_t>((y * s) >> 10);
    const auto yc = static_cast<std::int16_t>((y * c) >> 10);
    for (std::int16_t x = -160; x < 160; ++x) {
      const auto xT = static_cast<std::int16_t>(((((x * c) >> 10) - ys) * zoom) >> 10);
      const auto yT = static_cast<std::int16_t>(((((x * s) >> 10) + yc) * zoom) >> 10);
      // The accepted window starts at -159 and -99: source column 0 and row 0 are never read.
      if (xT <= -160 || xT >= 160 || yT <= -100 || yT >= 100) continue;
      screen[yTab[y + 100] + x + 160] = image[yTab[yT + 100] + xT + 160];
    }
  }
}

namespace {

using RotatePath = void (*)(const std::uint8_t*, std::uint8_t*, std::int16_t, std::int16_t);

RotatePath fastestPath() {
#ifdef ROTATE_HAS_AVX2_PATH
  if (rotateAvx2Supported()) return rotateAvx2;
#endif
  return rotatePortable;
}

}  // namespace

void gfxRotateFullScreenImage(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                              std::int16_t scale) {
  // Chosen once, on the first frame: every path draws the same bytes.
  static const RotatePath path = fastestPath();
  path(image, screen, angle, scale);
}
