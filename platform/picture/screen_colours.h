// The screen's colours: a picture of few colours keeps them, any other is
// reduced to the DAC's 256 (colours/) and dithered.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "colours/quantise.h"
#include "picture/picture.h"

// The colour of one pixel of 1 (grey), 3 or 4 bytes as 0xRRGGBB, alpha laid over black.
inline std::uint32_t pictureColourOf(const std::uint8_t* px, int bytes) {
  if (bytes == 1) return px[0] * 0x010101u;
  if (bytes == 3) return std::uint32_t{px[0]} << 16 | px[1] << 8 | px[2];
  const unsigned a = px[3];
  auto over = [a](unsigned c) { return (c * a + 127) / 255; };
  return over(px[0]) << 16 | over(px[1]) << 8 | over(px[2]);
}

// The picture's colours other than black, in order of first appearance, for
// as long as there are at most 255 of them (entry 0 is black).
class FewColours {
 public:
  FewColours() { slots_.fill(kEmpty); }
  // `count` more pixels of 1, 3 or 4 bytes.
  void add(const std::uint8_t* pixels, int count, int bytes);
  // The colours of pixels that came after all of these, counted apart.
  void add(const FewColours& later);
  bool few() const { return few_; }
  const std::vector<std::uint32_t>& colours() const { return colours_; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  void add(std::uint32_t colour);
  std::array<std::uint32_t, 1024> slots_;
  std::vector<std::uint32_t> colours_;
  std::uint32_t last_ = 0;  // runs of one colour are common: skip them cheaply
  bool few_ = true;
};

// Whether the DAC shows each of the colours as a colour of its own. Where two
// fall on one, the picture has steps finer than the screen's, and it is
// reduced as any other.
bool pictureDistinctOnTheDac(const std::vector<std::uint32_t>& colours);

// A picture of few colours keeps them: `screen` is 320 x 200 colours
// (0xRRGGBB, black outside the picture), each one of `colours` or black.
void pictureKeepColours(const std::vector<std::uint32_t>& screen,
                        const std::vector<std::uint32_t>& colours, ScreenPicture& out);

// 256 colours chosen for the screen whose 200 rows `screen` was handed,
// entry 0 black; the picture dithered with them.
void pictureReduceColours(ScreenQuantiser& screen, ScreenPicture& out);
