// A true-colour 320 x 200 screen in the DAC's 256 colours: a palette chosen
// for the picture, and each pixel an entry of it, dithered where that shows
// the picture better. Judged as the screen shows it (six-bit entries,
// widened), in sRGB, pixel for pixel and from a distance (figures.h).
//
// Entry 0 is always black: it is the colour around the turned picture.
// The standard library only: the web page calls this too.
#pragma once

#include <cstdint>
#include <vector>

#include "colours/palette.h"

inline constexpr int kQuantiseWidth = 320, kQuantiseHeight = 200;

// `linear`: 320 x 200 pixels of red, green and blue light, 0..1, row after
// row. Writes 256 palette entries of three six-bit intensities (768 bytes)
// and 64000 entry numbers.
void quantiseScreen(const float* linear, std::uint8_t* palette, std::uint8_t* pixels);

// The same, the rows handed in as they are made: what can be done with a
// row alone (its sRGB values, its colours gathered) is done as it comes.
class ScreenQuantiser {
 public:
  ScreenQuantiser();
  // The next `rows` rows of 320 pixels of linear light, 0..1.
  void addRows(const float* linear, int rows);
  int rows() const { return rows_; }
  // Once all 200 rows are in.
  void finish(std::uint8_t* palette, std::uint8_t* pixels);

 private:
  std::vector<float> srgb_;
  ColourGathering gathering_;
  int rows_ = 0;
};

// The same from 320 x 200 pixels of sRGB red, green, blue and alpha bytes
// (a canvas's), alpha laid over black.
void quantiseScreenRgba(const std::uint8_t* rgba, std::uint8_t* palette, std::uint8_t* pixels);
