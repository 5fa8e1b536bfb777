// Stands in for the converter in a build without its libraries.
#include "base/unavailable.h"
#include "picture/picture.h"

// Answers the converter's calls without converting: the support query says no, file conversion and
// the size check fail with a message in error, the RGBA call resets its output, and the PCX call
// returns no bytes.
bool pictureSupported() {
  return false;
}

bool pictureFromFile(const std::string&, const PictureSettings&, ScreenPicture&,
                     std::string& error) {
  error = notBuiltReason("converts no pictures", "libpng, libjpeg or giflib", "PICTURE");
  return false;
}

void pictureFromRgba(const std::uint8_t*, int, int, const PictureSettings&, ScreenPicture& out) {
  out = ScreenPicture{};
}

bool pictureSizeAllowed(long, long, const PictureLimits&, std::string& error) {
  error = "this build converts no pictures";
  return false;
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture&) {
  return {};
}
