// Colour conversions every layer that shows or measures a picture shares:
// the DAC's six bits as a display's eight, and sRGB values as light.
#pragma once

#include <cmath>
#include <cstdint>

// A six-bit DAC intensity (0..63) as the eight bits of a modern display: the
// top two bits repeated below, so that 0 stays black and 63 is full 255.
constexpr std::uint8_t dacTo8(std::uint8_t six) {
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// An sRGB value in 0..1 as linear light in 0..1: the standard's curve, a
// straight line near black and a 2.4 power above.
inline double srgbToLinear(double v) {
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

// An sRGB byte (0..255) as linear light in 0..1.
inline double srgbByteToLinear(int value) {
  return srgbToLinear(value / 255.0);
}
