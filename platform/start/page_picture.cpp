// The picture a web page hands the module, made into the program's test.pcx.
#include "platform/start/page_picture.h"

#include <new>

namespace {

// What the program's PCX loader refuses (gfx/gfxpcx.cpp), said before the
// program starts, so that the message names the page's picture and not the
// test.pcx it becomes.
constexpr std::size_t kPcxHeaderBytes = 128, kPcxPaletteBytes = 768;
constexpr std::size_t kPcxBitsPerPixelAt = 3;

// Checks run in order of need: the length test comes first because the depth is read from inside
// the header, and an empty file stops there too. `error` is set only when the answer is false.
bool pcxShownAsItIs(const std::vector<std::uint8_t>& file, std::string& error) {
  if (file.size() < kPcxHeaderBytes) {
    error = "a PCX file cut short: it is shorter than its 128-byte header";
    return false;
  }
  // A byte of 1 here, for instance, is refused with "a PCX file of 1 bits per pixel".
  if (const int bits = file[kPcxBitsPerPixelAt]; bits != 8) {
    error = "a PCX file of " + std::to_string(bits) +
            " bits per pixel; the program shows PCX files of 8 bits per pixel";
    return false;
  }
  if (file.size() < kPcxPaletteBytes) {
    error = "a PCX file cut short: it is shorter than the 768-byte palette it ends with";
    return false;
  }
  return true;
}

}  // namespace

bool pagePictureMakeRoom(PagePicture& picture, long width, long height, std::string& error) {
  // Dropped before the size check, so a refused size leaves no earlier picture's pixels behind.
  picture = PagePicture{};
  if (!pictureSizeAllowed(width, height, PictureLimits{}, error)) return false;
  try {
    // Four bytes a pixel, zeroed by resize: 320 by 200 takes 256000.
    picture.bytes.resize(static_cast<std::size_t>(4 * width * height));
  } catch (const std::bad_alloc&) {
    error = "too large for the memory this page may have";
    return false;
  }
  // Marked only once the buffer exists, since pagePictureToPcx reads width by height pixels from
  // it.
  picture.kind = PagePicture::Kind::Decoded;
  picture.width = static_cast<int>(width);
  picture.height = static_cast<int>(height);
  return true;
}

// `pcx` is written only on success; on false, `error` holds the reason.
bool pagePictureToPcx(const PagePicture& picture, const PictureSettings& settings,
                      std::vector<std::uint8_t>& pcx, std::string& error) {
  switch (picture.kind) {
    case PagePicture::Kind::None:
      error = "the page handed over no picture";
      return false;
    case PagePicture::Kind::Failed:
      error = picture.failure;
      return false;
    case PagePicture::Kind::Pcx:
      if (!pcxShownAsItIs(picture.bytes, error)) return false;
      // Copied byte for byte: `settings` has no effect on a PCX.
      pcx = picture.bytes;
      return true;
    case PagePicture::Kind::Decoded:
      break;
  }
  ScreenPicture screen;
  pictureFromRgba(picture.bytes.data(), picture.width, picture.height, settings, screen);
  pcx = pictureToPcx(screen);
  return true;
}
