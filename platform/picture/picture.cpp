// The picture converter: a decoded picture (picture_file.h) fitted to the
// screen (scale.cpp) and given its colours (screen_colours.cpp). All but
// pictureFromFile needs the standard library only: the web page's module
// converts the pixels the browser decodes with pictureFromRgba.
#include "picture/picture.h"

#include <utility>

#include "base/pcxwrite.h"
#include "picture/picture_file.h"
#include "scale.h"
#include "screen_colours.h"

namespace {

void convertPlaced(const PicturePixels& src, const PicturePlacement& p, ScreenPicture& out) {
  std::vector<std::uint32_t> colours;
  if (pictureFewColours(src, colours) && pictureDistinctOnTheDac(colours))
    pictureKeepColours(src, p, colours, out);
  else
    pictureReduceColours(pictureScaleByArea(src, p), out);
}

void convert(const PicturePixels& src, const PictureSettings& settings, ScreenPicture& out) {
  convertPlaced(src, picturePlace(src.width, src.height, settings), out);
}

// A JPEG is decoded at the smallest scale that keeps at least this many of
// its pixels across each screen pixel, both ways. Against the whole decode
// on the photographs of bench/picture-quality.sh, one measured 0.3 to 5 dB
// worse (the scaled transform averages in the file's gamma, and halves the
// colour's detail again), two 0 to 4 dB; one and a half, the same as two on
// pictures up to 2560 wide and up to 1.8 dB under it on 5120-wide ones,
// decodes a 4000 x 3000 photograph at 1/8 instead of 1/4 (docs/pictures.md).
constexpr double kJpegPerScreenPixel = 1.5;

}  // namespace

bool pictureSupported() {
  return true;
}

void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out) {
  convert({rgba, width, height, 4L * width, 4}, settings, out);
}

bool pictureSizeAllowed(long width, long height, const PictureLimits& limits, std::string& error) {
  if (width <= 0 || height <= 0) {
    error =
        "a picture without pixels (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    return false;
  }
  if (width <= limits.maxSide && height <= limits.maxSide && width * height <= limits.maxPixels)
    return true;
  error = std::to_string(width) + " x " + std::to_string(height) +
          " pixels is too large to decode (the limit is " +
          std::to_string(limits.maxPixels / (1024 * 1024)) + " million pixels, " +
          std::to_string(limits.maxSide) + " on a side)";
  return false;
}

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  DecodedPicture decoded;
  PicturePlacement shown{};
  const auto scaleFor = [&](int width, int height) {
    shown = picturePlace(width, height, settings);
    return jpegScaleFor(shown.sw, shown.sh, shown.dw, shown.dh, kJpegPerScreenPixel);
  };
  if (!decodePictureFile(path, decoded, error, scaleFor)) return false;
  if (decoded.screen) {
    out = std::move(*decoded.screen);  // already the screen: shown as the loader shows it
    return true;
  }
  const PicturePixels pixels{decoded.rgba.data(), decoded.width, decoded.height, 4L * decoded.width,
                             4};
  if (decoded.scale == 1) {
    convert(pixels, settings, out);
    return true;
  }
  // The part shown of the whole picture, in the pixels decoded.
  const double s = decoded.scale;
  shown.sx /= s, shown.sy /= s, shown.sw /= s, shown.sh /= s;
  convertPlaced(pixels, shown, out);
  return true;
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture) {
  return pcxEncode(picture.pixels.data(), picture.palette);
}
