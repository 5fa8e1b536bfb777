// The colour spaces the picture's colours are judged in: the bytes' own
// gamma (sRGB), light itself (linear), and CIELAB 1976, where a distance is
// about what a viewer sees as a difference.
#pragma once

#include <array>
#include <cstdint>

// An sRGB value 0..255 (a fraction allowed) as light 0..1, and back.
double srgbToLinear(double value);
double linearToSrgb(double light);

// The same, to within a hundredth, from a table (light clamped to 0..1).
float linearToSrgbFast(float light);

// The light of each byte, looked up.
const std::array<float, 256>& linearOfByte();

// CIELAB 1976 (D65 white) of sRGB values 0..255.
std::array<double, 3> srgbToLab(double red, double green, double blue);
