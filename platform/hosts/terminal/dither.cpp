// Error diffusion of the cells' means into the xterm palette.
#include "hosts/terminal/dither.h"

#include <algorithm>
#include <cmath>
#include <vector>

// Each pixel inside the picture is matched to its nearest palette entry after adding the error its
// neighbours passed on, and its own miss, scaled by `strength`, goes to pixels not yet visited.
// `means` must hold 0xRRGGBB colours, while `out` receives palette indices. They must be different
// objects, since `out` is filled with black before `means` is read.
void termDither256(const TermScreen& means, MonitorRect picture, float strength, TermScreen& out) {
  const int width = means.cols, height = 2 * means.rows;
  const TermColour black = termBlack(TermColours::Xterm256);
  out.cols = means.cols;
  out.rows = means.rows;
  out.cells.assign(means.cells.size(), {black, black});
  const int x0 = std::max(picture.x, 0), x1 = std::min(picture.x + picture.width, width);
  const int y0 = std::max(picture.y, 0), y1 = std::min(picture.y + picture.height, height);
  if (x0 >= x1 || y0 >= y1) return;

  // The error carried into this row and the next, a pixel of margin each side.
  const int span = x1 - x0 + 2;
  // The margins catch error pushed past either side, so the edge pixels need no special case; it
  // is never read back.
  std::vector<float> here(static_cast<std::size_t>(span) * 3), below(here.size());
  for (int y = y0; y < y1; ++y) {
    // After the swap this holds the finished row's spent error, which must not leak further down.
    std::fill(below.begin(), below.end(), 0.0f);
    const bool right = (y - y0) % 2 == 0;  // serpentine: every other row right to left
    const int step = right ? 1 : -1;
    for (int i = 0; i < x1 - x0; ++i) {
      const int x = right ? x0 + i : x1 - 1 - i;
      const int e = x - x0 + 1;  // its place in the error rows
      const TermCell& m = means.cells[static_cast<std::size_t>(y / 2) * width + x];
      const TermColour mean = y % 2 ? m.bottom : m.top;
      int want[3];
      // Clamping drops what overshoots: 250 plus a carried 20 becomes 255, and the miss is
      // measured from there.
      for (int k = 0; k < 3; ++k)
        want[k] = std::clamp(
            static_cast<int>(
                std::lround(static_cast<float>(mean >> (16 - 8 * k) & 0xFF) + here[e * 3 + k])),
            0, 255);
      const int index =
          termNearest256Kept(static_cast<std::uint8_t>(want[0]), static_cast<std::uint8_t>(want[1]),
                             static_cast<std::uint8_t>(want[2]));
      const std::uint32_t got = termXtermRgb(index);
      for (int k = 0; k < 3; ++k) {
        const float miss =
            strength * static_cast<float>(want[k] - static_cast<int>(got >> (16 - 8 * k) & 0xFF));
        // At strength 1 a miss of 16 sends 7 ahead and 3, 5 and 1 below; `step` mirrors this on
        // leftward rows.
        here[(e + step) * 3 + k] += miss * 7 / 16;
        below[(e - step) * 3 + k] += miss * 3 / 16;
        below[e * 3 + k] += miss * 5 / 16;
        below[(e + step) * 3 + k] += miss * 1 / 16;
      }
      TermCell& c = out.cells[static_cast<std::size_t>(y / 2) * width + x];
      (y % 2 ? c.bottom : c.top) = static_cast<TermColour>(index);
    }
    std::swap(here, below);
  }
}
