// The picture as the terminal's own pixels: a whole number of them for each
// picture pixel across, the monitor's aspect down, centred on the cells.
//
// Terminals scale pictures with a filter that blurs (kitty) or not at all
// (sixel), so the host scales itself, nearest neighbour, and sends exactly the
// pixels to be shown.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/monitor.h"

// Where the picture goes among the terminal's cells, and how large it is.
struct TermImageLayout {
  int scale = 0;              // terminal pixels across for each picture pixel; 0: does not fit
  int width = 0, height = 0;  // of the picture as sent, in terminal pixels
  int col = 0, row = 0;       // the cell of its top left corner, from 0
  bool operator==(const TermImageLayout&) const = default;
};

struct TermPixelArea {
  int cols = 0, rows = 0;             // the terminal's cells
  int cellWidth = 0, cellHeight = 0;  // pixels of one cell
  int keepRows = 0;                   // rows at the bottom the picture leaves free
  int maxWidth = 0, maxHeight = 0;    // the largest picture the terminal takes; 0: any
  int maxScale = 0;                   // at most this scale; 0: any
};

// The largest whole scale at which the monitor's picture fits `area`, and
// where it goes: 320 s pixels across and 200 s times the pixel aspect down
// (rounded), the top left corner on the cell that centres it best.
TermImageLayout termLayoutImage(Monitor monitor, std::uint8_t miscOutput,
                                const TermPixelArea& area);

// The 320 x 200 `pixels` scaled to `layout.width` x `layout.height`, nearest
// neighbour: output pixel (x, y) is picture pixel (x / scale, the row whose
// span holds the output row's centre).
void termScaleImage(const std::uint8_t* pixels, const TermImageLayout& layout,
                    std::vector<std::uint8_t>& out);
