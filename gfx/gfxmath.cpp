// The routine set's tables, made once by gfxInitTables: sine and cosine in
// 10-bit fixed point, the zoom's 128 steps and each row's offset.
#include <cmath>

#include "gfx/gfx.h"

std::int32_t sinTab[256], cosTab[256], scaleTab[128];
std::uint16_t yTab[200];

void gfxInitTables() {
  // 6.28 / 256, not 2 pi / 256: 256 steps fall 0.0032 rad short of a full turn.
  constexpr double kAngleStep = 6.28 / 256;
  for (int i = 0; i < 256; ++i) {
    const double angle = i * kAngleStep;
    // The conversions truncate toward zero: sin(1.57) * 1024 = 1023.9997 becomes 1023.
    cosTab[i] = static_cast<std::int32_t>(std::cos(angle) * 1024);
    sinTab[i] = static_cast<std::int32_t>(std::sin(angle) * 1024);
  }

  for (std::int16_t r = 0; r < 200; ++r) yTab[r] = static_cast<std::uint16_t>(r * 320);

  // A single-precision accumulator; every multiple of 1/64 up to 129/64 is exact in it.
  float scale = 0.015625f;
  for (int z = 0; z < 128; ++z) {
    scaleTab[z] = static_cast<std::int32_t>(scale * 1024);
    scale += 0.015625f;
  }
}
