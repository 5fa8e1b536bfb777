// The orientation a camera records in a picture's EXIF data: how the stored
// pixels are turned and mirrored to stand upright.
#pragma once

#include <cstddef>
#include <cstdint>

// The EXIF orientation, 1 to 8, of `size` bytes of TIFF-structured EXIF data
// (starting at the byte-order mark, or at an "Exif\0\0" header before it);
// 1 (as stored) where there is none or it cannot be read.
int exifOrientation(const std::uint8_t* data, std::size_t size);

// How the stored pixels of an orientation stand upright: swapped across the
// diagonal (orientations 5 to 8, the upright picture's width being the stored
// height), and mirrored along the stored picture's own x and y.
struct PictureTurn {
  bool transposed = false, mirrorX = false, mirrorY = false;
};
PictureTurn pictureTurnOf(int orientation);
