// Colour conversions every layer that shows or measures a picture shares:
// the DAC's six bits as a display's eight, and the colour spaces a picture's
// colours are judged in: the bytes' own gamma (sRGB), light itself (linear),
// and CIELAB 1976, where a distance is about what a viewer sees as a
// difference.
#pragma once

#include <array>
#include <cstdint>

// A six-bit DAC intensity (0..63) as the eight bits of a modern display: the
// top two bits repeated below, so that 0 stays black and 63 is full 255.
constexpr std::uint8_t dacTo8(std::uint8_t six) {
  return static_cast<std::uint8_t>((six << 2) | (six >> 4));
}

// An sRGB value 0..255 (a fraction allowed) as light 0..1, and back: the
// standard's curve, a straight line near black and a 2.4 power above.
double srgbToLinear(double value);
double linearToSrgb(double light);

// The same, to within a hundredth, from a table (light clamped to 0..1).
float linearToSrgbFast(float light);

// The light of each byte, looked up.
const std::array<float, 256>& linearOfByte();

// CIELAB 1976 (D65 white) of sRGB values 0..255.
std::array<double, 3> srgbToLab(double red, double green, double blue);
