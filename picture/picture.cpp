// The picture converter: a decoded picture (picture_file.h) fitted to the
// screen (scale.cpp) and given its colours (colours.cpp).
#include "picture/picture.h"

#include <utility>

#include "base/pcxwrite.h"
#include "colours.h"
#include "picture/picture_file.h"
#include "scale.h"

namespace {

// Both branches use the same placement, so the choice of colours never moves the picture. The
// scaling by area runs only when the colours are too many to keep, since its averaging would mix
// new ones.
void convert(const PicturePixels& src, const PictureSettings& settings, ScreenPicture& out) {
  const PicturePlacement p = picturePlace(src.width, src.height, settings);
  std::vector<std::uint32_t> colours;
  if (pictureFewColours(src, colours))
    pictureKeepColours(src, p, colours, out);
  else
    pictureReduceColours(pictureScaleByArea(src, p), out);
}

}  // namespace

bool pictureSupported() {
  return true;
}

void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out) {
  // The rows are packed without padding: a width of 320 gives 1280 bytes a row.
  convert({rgba, width, height, 4L * width, 4}, settings, out);
}

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  DecodedPicture decoded;
  // A failed decode returns before `out` is touched.
  if (!decodePictureFile(path, decoded, error)) return false;
  // Here `settings` plays no part: the picture is neither placed nor reduced again.
  if (decoded.screen) {
    out = std::move(*decoded.screen);  // already the screen: shown as the loader shows it
    return true;
  }
  // The pixels passed on belong to `decoded`, which lives until the conversion is done.
  convert({decoded.rgba.data(), decoded.width, decoded.height, 4L * decoded.width, 4}, settings,
          out);
  return true;
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture) {
  return pcxEncode(picture.pixels.data(), picture.palette);
}
