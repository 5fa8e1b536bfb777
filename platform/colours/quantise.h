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
// few rows alone (their sRGB values, their colours weighed and gathered) is
// done as they come. The result is the same however the rows are handed in.
class ScreenQuantiser {
 public:
  ScreenQuantiser();
  // The next `rows` rows of 320 pixels of linear light, 0..1.
  void addRows(const float* linear, int rows);
  // The same of sRGB values 0..255.
  void addSrgbRows(const float* srgb, int rows);
  int rows() const { return rows_; }
  // Once all 200 rows are in.
  void finish(std::uint8_t* palette, std::uint8_t* pixels);

 private:
  // Weighs and gathers the rows whose neighbours are in (all of them, at the end).
  void gatherReady(bool end);
  float* activityRow(int row) { return &activity_[(row % kActivityRows) * kQuantiseWidth]; }

  static constexpr int kActivityRows = 8;  // a ring: the rows about the one being weighed
  std::vector<float> srgb_;
  std::vector<float> activity_, weights_;
  ColourGathering gathering_;
  int rows_ = 0, active_ = 0, gathered_ = 0;  // rows in, with their activity, weighed and gathered
};

// The same from 320 x 200 pixels of sRGB red, green, blue and alpha bytes
// (a canvas's), alpha laid over black.
void quantiseScreenRgba(const std::uint8_t* rgba, std::uint8_t* palette, std::uint8_t* pixels);
