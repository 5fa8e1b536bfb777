// The converter's geometry: which part of a picture the screen shows and
// where, and the picture scaled to its place by area in linear light.
#pragma once

#include <cstdint>
#include <vector>

#include "picture/picture.h"

// Pixels of red, green, blue (and alpha) bytes, row after row.
struct PicturePixels {
  const std::uint8_t* data;
  int width, height;
  long pitch;
  int bytes;  // 3: red, green, blue; 4: and alpha
};

// Which part of the picture is shown, in its own pixels, and where on the
// screen it goes.
struct PicturePlacement {
  double sx, sy, sw, sh;
  int dx, dy, dw, dh;
};

// Where a `width` x `height` picture goes, as the monitor shows the screen
// and as `settings` fit it: cropped about the centre, or whole with bars.
PicturePlacement picturePlace(int width, int height, const PictureSettings& settings);

// The shown part scaled to its place by area, in linear light: the screen
// as 320 x 200 linear red, green, blue, black outside the placement.
std::vector<float> pictureScaleByArea(const PicturePixels& src, const PicturePlacement& p);

// The colour of one pixel as 0xRRGGBB, alpha laid over black.
std::uint32_t pictureColourAt(const PicturePixels& src, int x, int y);
