// The converter's geometry: which part of a picture the screen shows and
// where.
#pragma once

#include "picture/picture.h"

// Which part of the picture is shown, in its own pixels, and where on the
// screen it goes.
struct PicturePlacement {
  double sx, sy, sw, sh;
  int dx, dy, dw, dh;
};

// Where a `width` x `height` picture (upright) goes, as the monitor shows the
// screen and as `settings` fit it: cropped about the centre, or whole with bars.
PicturePlacement picturePlace(int width, int height, const PictureSettings& settings);
