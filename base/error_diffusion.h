// Serpentine Floyd-Steinberg error diffusion, the walk both ditherers share:
// the converter's into the screen's palette (colours/dither.cpp) and the
// terminal's into the xterm palette (hosts/terminal/dither.cpp). What each
// wants of a pixel and how it chooses its colour differ, and stay with it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Visits columns x0..x1-1 of rows y0..y1-1, the first row left to right and
// every other one after it right to left, calling `pick(x, y, carried, miss)`
// for each pixel: `carried` is the error of three channels carried to it;
// `pick` chooses its colour and fills `miss` with what that colour misses of
// the one wanted. `strength` times the miss goes on: 7/16 to the next pixel
// in the row, 3/16, 5/16 and 1/16 to the three below.
template <class Pick>
void diffuseErrors(int x0, int y0, int x1, int y1, float strength, Pick&& pick) {
  // The error carried into this row and the next, a pixel of margin each side.
  const std::size_t span = static_cast<std::size_t>(x1 - x0 + 2);
  std::vector<float> here(3 * span, 0.0f), below(3 * span, 0.0f);
  for (int y = y0; y < y1; ++y) {
    const bool rightward = (y - y0) % 2 == 0;
    const int step = rightward ? 1 : -1;
    for (int i = 0; i < x1 - x0; ++i) {
      const int x = rightward ? x0 + i : x1 - 1 - i;
      const int e = x - x0 + 1;  // its place in the error rows
      float miss[3];
      pick(x, y, static_cast<const float*>(&here[3 * e]), miss);
      for (int ch = 0; ch < 3; ++ch) {
        const float m = miss[ch] * strength;
        here[3 * (e + step) + ch] += m * (7.0f / 16);
        below[3 * (e - step) + ch] += m * (3.0f / 16);
        below[3 * e + ch] += m * (5.0f / 16);
        below[3 * (e + step) + ch] += m * (1.0f / 16);
      }
    }
    std::swap(here, below);
    std::fill(below.begin(), below.end(), 0.0f);
  }
}
