// Error diffusion of the cells' means into the xterm palette.
#include "hosts/terminal/dither.h"

#include <algorithm>
#include <cmath>

#include "base/error_diffusion.h"

// Works on a grid of cols x 2 rows: the lambda gets the error carried to a pixel, stores the
// chosen index and hands back the miss. `out` must not be `means`, whose cells are read after
// `out` is filled.
void termDither256(const TermScreen& means, MonitorRect picture, float strength, TermScreen& out) {
  const int width = means.cols, height = 2 * means.rows;
  const TermColour black = termBlack(TermColours::Xterm256);
  out.cols = means.cols;
  out.rows = means.rows;
  out.cells.assign(means.cells.size(), {black, black});
  // Clipped to the grid, so that a picture reaching past the screen never indexes outside the
  // cells.
  const int x0 = std::max(picture.x, 0), x1 = std::min(picture.x + picture.width, width);
  const int y0 = std::max(picture.y, 0), y1 = std::min(picture.y + picture.height, height);
  if (x0 >= x1 || y0 >= y1) return;

  // The wanted colour rounded to whole values: what the kept lookup of the
  // nearest colour takes.
  diffuseErrors(x0, y0, x1, y1, strength, [&](int x, int y, const float* carried, float* miss) {
    // Row 5, for example, is the bottom half of cell row 2.
    const TermCell& m = means.cells[static_cast<std::size_t>(y / 2) * width + x];
    const TermColour mean = y % 2 ? m.bottom : m.top;
    int want[3];
    for (int k = 0; k < 3; ++k)
      want[k] = std::clamp(static_cast<int>(std::lround(
                               static_cast<float>(mean >> (16 - 8 * k) & 0xFF) + carried[k])),
                           0, 255);
    const int index =
        termNearest256Kept(static_cast<std::uint8_t>(want[0]), static_cast<std::uint8_t>(want[1]),
                           static_cast<std::uint8_t>(want[2]));
    const std::uint32_t got = termXtermRgb(index);
    // Measured from the clamped value: a green of 250 with 9.6 carried becomes 255, and the excess
    // is dropped, not passed on.
    for (int k = 0; k < 3; ++k)
      miss[k] = static_cast<float>(want[k] - static_cast<int>(got >> (16 - 8 * k) & 0xFF));
    TermCell& c = out.cells[static_cast<std::size_t>(y / 2) * width + x];
    (y % 2 ? c.bottom : c.top) = static_cast<TermColour>(index);
  });
}
