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

// The same as a number, and back: the level (0..63) whose eight bits are
// nearest an sRGB value (0..255, a fraction allowed), the lower of two as near.
float dacShown(int level);
int dacLevel(float srgb);

// A palette of 256 DAC entries (anything with six-bit `red`, `green` and
// `blue`: the adapter's VgaDacEntry) as a display shows it, eight bits a
// channel; what every host and recorder hands on, widened in one place.
struct ShownRgb {
  std::uint8_t red, green, blue;
};
template <class DacEntry>
std::array<ShownRgb, 256> dacShownRgb(const DacEntry* dac) {
  std::array<ShownRgb, 256> out;
  for (int i = 0; i < 256; ++i)
    out[i] = {dacTo8(dac[i].red), dacTo8(dac[i].green), dacTo8(dac[i].blue)};
  return out;
}

// Where each channel of a packed 32-bit pixel goes, and what fills the rest.
struct PixelPacking {
  int redShift, greenShift, blueShift;
  std::uint32_t rest;
};
// 0xAARRGGBB, opaque: SDL's ARGB8888 and libwebp's ARGB.
inline constexpr PixelPacking kPackArgb{16, 8, 0, 0xFF000000u};
// R, G, B, A in memory order on a little-endian machine: a canvas's RGBA.
inline constexpr PixelPacking kPackRgbaBytes{0, 8, 16, 0xFF000000u};

// The same palette, each colour packed in 32 bits.
template <class DacEntry>
std::array<std::uint32_t, 256> dacShownPacked(const DacEntry* dac, PixelPacking packing) {
  const std::array<ShownRgb, 256> rgb = dacShownRgb(dac);
  std::array<std::uint32_t, 256> out;
  for (int i = 0; i < 256; ++i)
    out[i] = packing.rest | std::uint32_t{rgb[i].red} << packing.redShift |
             std::uint32_t{rgb[i].green} << packing.greenShift |
             std::uint32_t{rgb[i].blue} << packing.blueShift;
  return out;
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
