// A JPEG decoded at 1/2, 1/4 or 1/8 of its size by the decoder's own scaled
// inverse transform: for a photograph many times the screen's size that
// does a fraction of the work of a full decode and never holds the whole
// picture. The converter then scales what it gets exactly, as any other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The largest of 1, 2, 4 and 8 that still leaves at least `perScreenPixel`
// decoded pixels across each screen pixel, both ways: `shownWidth` x
// `shownHeight` pixels of the picture go onto `screenWidth` x `screenHeight`.
int jpegScaleFor(double shownWidth, double shownHeight, int screenWidth, int screenHeight,
                 double perScreenPixel);

struct ScaledJpeg {
  std::vector<std::uint8_t> rgb;  // red, green, blue, row after row
  int width = 0;                  // the picture's width divided by `scale`, rounded up
  int firstRow = 0, rows = 0;     // the rows decoded, of the picture so divided
  int scale = 1;
};

// Decodes rows `fromRow` up to `toRow` (of the picture divided by `scale`;
// clamped to it) and no further: the rows above are skipped without their
// inverse transform, those below not read at all. False with the decoder's
// reason for a corrupt stream; false with an empty reason for a JPEG of a
// kind left to the general decoder (CMYK).
bool decodeJpegScaled(const std::uint8_t* bytes, std::size_t size, int scale, int fromRow,
                      int toRow, ScaledJpeg& out, std::string& error);
