// Stands in for the WebP decoder in a build without libwebp: a WebP file is
// refused by name, saying why.
#include "base/unavailable.h"
#include "picture_formats.h"

bool pictureReadsWebp() {
  return false;
}

bool decodeWebp(const PictureBytes&, const PictureLimits&, PictureRowSink&, std::string& error) {
  error = "a WebP picture, and " + notBuiltReason("reads no WebP", "libwebp");
  return false;
}
