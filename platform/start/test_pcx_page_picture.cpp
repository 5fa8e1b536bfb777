// The picture a web page hands the module, made into the program's test.pcx.
#include "start/test_pcx_page_picture.h"

#include <new>

// The converter's own PCX decoder: the browser reads no PCX.
#include "picture/picture_formats.h"

bool testPcxPageMakeRoom(TestPcxPagePicture& picture, long width, long height, std::string& error) {
  picture = TestPcxPagePicture{};
  if (!pictureSizeAllowed(width, height, PictureLimits{}, error)) return false;
  try {
    picture.bytes.resize(static_cast<std::size_t>(4 * width * height));
  } catch (const std::bad_alloc&) {
    error = "too large for the memory this page may have";
    return false;
  }
  picture.kind = TestPcxPagePicture::Kind::Decoded;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  return true;
}

bool testPcxPageToPcx(const TestPcxPagePicture& picture, const PictureSettings& settings,
                      std::vector<std::uint8_t>& pcx, std::string& error) {
  switch (picture.kind) {
    case TestPcxPagePicture::Kind::None:
      error = "the page handed over no picture";
      return false;
    case TestPcxPagePicture::Kind::Failed:
      error = picture.failure;
      return false;
    case TestPcxPagePicture::Kind::Pcx: {
      // As --picture takes a PCX file: one the loader reads as it is stays
      // exactly as the loader takes it, any other is converted.
      DecodedPicture decoded;
      if (!decodePcx({picture.bytes.data(), picture.bytes.size()}, PictureLimits{}, decoded, error))
        return false;
      ScreenPicture screen;
      if (decoded.screen)
        screen = std::move(*decoded.screen);
      else
        pictureFromRgba(decoded.rgba.data(), decoded.width, decoded.height, settings, screen);
      pcx = pictureToPcx(screen);
      return true;
    }
    case TestPcxPagePicture::Kind::Decoded:
      break;
  }
  ScreenPicture screen;
  pictureFromRgba(picture.bytes.data(), picture.width, picture.height, settings, screen);
  pcx = pictureToPcx(screen);
  return true;
}
