// A picture file of any common format made into what the program shows: a
// 320 x 200 screen of palette indices and 256 six-bit DAC colours.
//
// A photograph is turned upright as its EXIF orientation says. The picture
// fills the screen as the emulated monitor shows it (the shape of a pixel
// from monitorPixelAspect with the sync code the program sets), the longer
// side cropped about the centre, or whole with black bars. It is resampled
// in linear light by the three-lobe Lanczos filter, row by row as it is
// decoded, so that the memory it takes does not grow with it. A picture of
// 256 colours or fewer (black counted in entry 0) keeps its colours,
// undithered, sampled nearest; any other is reduced to 256 colours with
// Floyd-Steinberg dithering. Entry 0 is black: it is the colour around the
// turned picture. A PCX that the
// program's loader reads as it is stays exactly as the loader shows it, its
// own entry 0 included. Which formats are read, and how a file is refused,
// is told in picture_file.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "machine/monitor.h"

// How a picture fills the screen: cropped to fill it, or whole with bars.
enum class PictureFit { Cover, Contain };

// Pictures larger than this are refused before anything is allocated for
// them (a WebP, decoded whole, takes three or four bytes a pixel).
inline constexpr long kPictureMaxPixels = 64L * 1024 * 1024;
inline constexpr int kPictureMaxSide = 32768;
// Larger files are refused unread (a WebP is read whole before decoding).
inline constexpr long kPictureMaxFileBytes = 256L * 1024 * 1024;

// The largest picture decoded or converted (a fuzzer asks for less).
struct PictureLimits {
  long maxPixels = kPictureMaxPixels;
  int maxSide = kPictureMaxSide;
};

// True when a picture of `width` x `height` may be decoded or converted;
// otherwise false with the reason ("... too large ..." or "... without pixels").
bool pictureSizeAllowed(long width, long height, const PictureLimits& limits, std::string& error);
// False, with the reason, for a file of more than kPictureMaxFileBytes.
bool pictureFileSizeAllowed(double bytes, std::string& error);

struct ScreenPicture {
  std::vector<std::uint8_t> pixels = std::vector<std::uint8_t>(320 * 200);
  std::uint8_t palette[768] = {};  // six-bit intensities; entry 0 is 0, 0, 0 but as above
  bool exactColours = false;       // the picture's own colours, no reduction
};

struct PictureSettings {
  Monitor monitor = Monitor::Vga;
  PictureFit fit = PictureFit::Cover;
};

// False in a build configured without the converter's libraries: then
// pictureFromFile refuses every file, saying so.
bool pictureSupported();

// Reads and converts the file `path`. False with a short reason when the file
// is missing, unreadable, not a regular file, corrupt, truncated, of a format
// that is not read, or larger than the limits above.
bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error);

// Converts `width` x `height` pixels of red, green, blue and alpha bytes
// (alpha is laid over black).
void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out);

// The picture as a standard 256-colour PCX file, the way the loader reads it.
std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture);
