// Stands in for the converter in a build without its libraries.
#include "platform/picture/picture.h"

bool pictureFromFile(const std::string&, const PictureSettings&, ScreenPicture&,
                     std::string& error) {
  error = "this build converts no pictures (libpng, libjpeg or giflib was not found when it was "
          "configured)";
  return false;
}

void pictureFromRgba(const std::uint8_t*, int, int, const PictureSettings&, ScreenPicture& out) {
  out = ScreenPicture{};
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture&) {
  return {};
}
