// The references the tests check the routine set against, written from the
// rules rather than from the code they check.
#pragma once

#include <cstdint>

#include "gfx/gfx.h"

namespace reference {

// A 32-bit value divided by 1024, rounded toward minus infinity: what an
// arithmetic shift right by 10 does, written as a division so that it does not
// lean on the shift it checks.
inline std::int32_t floorDiv1024(std::int64_t value) {
  std::int64_t q = value / 1024;
  if (value % 1024 != 0 && value < 0) --q;
  return static_cast<std::int32_t>(q);
}

// The low 16 bits of a value, read as signed.
inline std::int16_t low16(std::int32_t value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

}  // namespace reference

// The renderer's rule, one step at a time, for every destination pixel on its
// own: the oracle that the baseline loop and every faster path must match
// byte for byte.
inline void referenceRotate(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                            std::int16_t scale) {
  using reference::floorDiv1024;
  using reference::low16;
  const std::int32_t c = cosTab[255 - angle];
  const std::int32_t s = sinTab[255 - angle];
  const std::int32_t zoom = scaleTab[scale];
  for (int row = 0; row < 200; ++row) {
    const std::int32_t y = row - 100;
    const std::int16_t ys = low16(floorDiv1024(std::int64_t{y} * s));
    const std::int16_t yc = low16(floorDiv1024(std::int64_t{y} * c));
    for (int column = 0; column < 320; ++column) {
      const std::int32_t x = column - 160;
      // Each product is rounded down before the terms meet, then the sum is
      // zoomed and rounded down again.
      const std::int32_t acrossTerm = floorDiv1024(std::int64_t{x} * c) - ys;
      const std::int32_t downTerm = floorDiv1024(std::int64_t{x} * s) + yc;
      const std::int16_t xT = low16(floorDiv1024(std::int64_t{acrossTerm} * zoom));
      const std::int16_t yT = low16(floorDiv1024(std::int64_t{downTerm} * zoom));
      // The accepted window: -159..159 across, -99..99 down.
      const bool inside = xT >= -159 && xT <= 159 && yT >= -99 && yT <= 99;
      if (!inside) continue;
      screen[row * 320 + column] = image[(yT + 100) * 320 + (xT + 160)];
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
