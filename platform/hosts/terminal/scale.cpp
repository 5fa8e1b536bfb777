// The picture's size and place among the cells, and its nearest-neighbour scaling.
#include "hosts/terminal/scale.h"

#include <algorithm>
#include <cstring>

#include "machine/vga.h"

namespace {

// Picks the largest whole scale that fits the terminal's pixels and the cell for the picture's
// corner, then stretches the indices to that size. The height tried in the fit loop and the one
// kept in the layout both come from heightAt, so they cannot disagree. It rounds to the nearest
// pixel: an aspect of 6/5 at scale 1 gives (2 * 1200 + 5) / 10 = 240.
int heightAt(MonitorAspect aspect, int scale) {
  const long h = static_cast<long>(kVgaHeight) * scale * aspect.num;
  return static_cast<int>((2 * h + aspect.den) / (2 * aspect.den));
}

}  // namespace

TermImageLayout termLayoutImage(Monitor monitor, std::uint8_t miscOutput,
                                const TermPixelArea& area) {
  TermImageLayout layout;
  if (area.cols <= 0 || area.rows <= area.keepRows || area.cellWidth <= 0 || area.cellHeight <= 0)
    return layout;
  const MonitorAspect aspect = monitorPixelAspect(monitor, miscOutput);
  const long roomWidth = static_cast<long>(area.cols) * area.cellWidth;
  const long roomHeight = static_cast<long>(area.rows - area.keepRows) * area.cellHeight;
  // The terminal's limit caps the size only; centring below still uses the whole room.
  const long fitWidth = area.maxWidth > 0 ? std::min<long>(roomWidth, area.maxWidth) : roomWidth;
  const long fitHeight =
      area.maxHeight > 0 ? std::min<long>(roomHeight, area.maxHeight) : roomHeight;
  // The width gives the upper bound and the height can only lower it: 1000 pixels across allow 3,
  // but at 6/5 that is 720 down, so a room of 600 leaves 2.
  int scale = static_cast<int>(fitWidth / kVgaWidth);
  if (area.maxScale > 0) scale = std::min(scale, area.maxScale);
  while (scale > 0 && heightAt(aspect, scale) > fitHeight) --scale;
  if (scale == 0) return layout;
  layout.scale = scale;
  layout.width = kVgaWidth * scale;
  layout.height = heightAt(aspect, scale);
  // The cell nearest to where a centred picture's corner would be.
  const long left = (roomWidth - layout.width) / 2, top = (roomHeight - layout.height) / 2;
  // Rounded to the nearest cell: with cells 10 wide, a left of 24 gives column 2 and 25 gives 3.
  layout.col = static_cast<int>((2 * left + area.cellWidth) / (2L * area.cellWidth));
  layout.row = static_cast<int>((2 * top + area.cellHeight) / (2L * area.cellHeight));
  // Never so far right or down that the picture leaves the room.
  layout.col =
      static_cast<int>(std::min<long>(layout.col, (roomWidth - layout.width) / area.cellWidth));
  layout.row =
      static_cast<int>(std::min<long>(layout.row, (roomHeight - layout.height) / area.cellHeight));
  return layout;
}

void termScaleImage(const std::uint8_t* pixels, const TermImageLayout& layout,
                    std::vector<std::uint8_t>& out) {
  const int width = layout.width, height = layout.height, scale = layout.scale;
  out.resize(static_cast<std::size_t>(width) * height);
  // No source row is -1, so the first line never copies from above the buffer.
  int lastRow = -1;
  for (int y = 0; y < height; ++y) {
    std::uint8_t* line = &out[static_cast<std::size_t>(y) * width];
    const int sy = static_cast<int>((2L * y + 1) * kVgaHeight / (2L * height));
    if (sy == lastRow) {  // a row shown again: copy the one above
      std::memcpy(line, line - width, static_cast<std::size_t>(width));
      continue;
    }
    lastRow = sy;
    const std::uint8_t* in = pixels + sy * kVgaWidth;
    if (scale == 1) {
      std::memcpy(line, in, kVgaWidth);
    } else {
      for (int x = 0; x < kVgaWidth; ++x) std::memset(line + x * scale, in[x], scale);
    }
  }
}
