// The quantiser behind the converter: the colours a 320 x 200 true-colour
// screen is best shown with, before they are refined in linear light and
// rounded to the DAC's six bits (picture.cpp).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// Up to 256 colours (red, green, blue bytes in sRGB) for the 64000 pixels of
// `rgba` (alpha 255), black among them; empty when the quantiser fails.
std::vector<std::array<std::uint8_t, 3>> quantiserPalette(const std::uint8_t* rgba);
