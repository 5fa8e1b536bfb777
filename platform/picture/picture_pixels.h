// What the file side of the converter hands the plain side: decoded pixels
// of any row pitch, as three or four bytes a pixel. Nothing here knows of
// files or of the library that decoded them, so that the scaling and the
// colours build wherever C++ does (the web page's module among them).
#pragma once

#include <cstdint>

#include "platform/picture/picture.h"

struct PicturePixels {
  const std::uint8_t* data;
  int width, height;
  long pitch;
  int bytes;  // 3: red, green, blue; 4: and alpha
};

// Fits `src` to the screen and gives it the screen's colours (picture.h says how).
void pictureConvert(const PicturePixels& src, const PictureSettings& settings, ScreenPicture& out);
