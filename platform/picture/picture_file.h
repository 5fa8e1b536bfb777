// A picture file read and decoded, before anything is scaled or coloured.
//
// Only formats whose size this code reads from their headers are decoded:
// PNG, JPEG, GIF, BMP, TGA, PCX and, where libwebp was found, WebP. A format
// is told by its first bytes (a TGA, which has none, by its name); any other
// is refused by name (TIFF, SVG, XCF, ...). Every size a decoder is about to
// allocate for is checked against the limits first, so a small file that
// claims a huge picture costs nothing. A file the decoder did not read whole
// (cut short, or damaged where its format or library can tell) is refused,
// and no library prints anything: its messages become the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture.h"

struct DecodedPicture {
  int width = 0, height = 0;
  // The file's picture is this many times larger each way (a JPEG decoded
  // scaled): width and height are its own divided by it, rounded up.
  int scale = 1;
  // How the stored rows stand upright: the EXIF orientation, 1 to 8
  // (exif.h), where the file records one (JPEG, PNG, WebP); 1 otherwise.
  int orientation = 1;
  std::vector<std::uint8_t> rgba;  // red, green, blue, alpha; row after row
  // A PCX that the program's loader reads as it is (320 x 200, one 8-bit
  // plane, run-length coded, its palette behind the pixels): its pixels and
  // palette exactly as the loader takes them, to be shown unchanged.
  std::optional<ScreenPicture> screen;
};

// "PNG, JPEG, GIF, BMP, TGA, PCX and WebP", as this build reads them.
const char* pictureFormatsRead();

// How much smaller than its own `width` x `height` a decoder may give the
// picture: 1, 2, 4 or 8. A JPEG is then decoded at that fraction of its size
// by libjpeg's scaled decoding, for much less work than the whole; the other
// formats are decoded whole whatever it says. Empty: whole.
using PictureScaleFor = std::function<int(int width, int height)>;

// The largest of 1, 2, 4 and 8 that still leaves at least `perScreenPixel`
// decoded pixels across each screen pixel, both ways: `shownWidth` x
// `shownHeight` pixels of the picture go onto `screenWidth` x `screenHeight`.
int jpegScaleFor(double shownWidth, double shownHeight, int screenWidth, int screenHeight,
                 double perScreenPixel);

// What a decoder tells before the rows of a picture.
struct PictureShape {
  int width = 0, height = 0;          // the rows as they come, each `width` pixels
  int scale = 1;                      // the file's picture is this many times larger (as above)
  int fullWidth = 0, fullHeight = 0;  // the file's own size
  int orientation = 1;                // as above
  // A pixel: red, green, blue and alpha, or 3, without alpha (opaque); or
  // 1, grey, where the sink takes it (takesGrey).
  int bytes = 4;
  // The decoder holds the whole picture until its last row (a progressive
  // JPEG, its coefficients): what the sink can leave until then, it does,
  // so that its memory and the decoder's are not taken at once.
  bool heldWhole = false;
};

// Where a decoder hands a picture, row by row, so that nothing need hold it
// whole: its shape, then each row in order, top to bottom as stored, of red,
// green, blue (and alpha) bytes. A PCX that the loader reads as it is comes
// whole instead, as the screen.
class PictureRowSink {
 public:
  virtual ~PictureRowSink() = default;
  // As PictureScaleFor, for a picture of that orientation.
  virtual int scaleFor(int width, int height, int orientation) = 0;
  // Whether a grey picture may come as one byte a pixel (a grey JPEG then
  // does, for a third of the work); otherwise every grey is red, green and
  // blue alike.
  virtual bool takesGrey() const { return false; }
  // False refuses the picture, with a reason.
  virtual bool begin(const PictureShape& shape, std::string& error) = 0;
  virtual void row(const std::uint8_t* pixels) = 0;
  // Once begun: the rows [first, last] that it uses. A decoder that can
  // pass over rows for less work may tell it `skipped` rows outside them in
  // place of handing them on.
  virtual void rowsWanted(int& first, int& last) const = 0;
  virtual void skipped(int rows) = 0;
  virtual void screen(ScreenPicture&& screen) = 0;
  // Once begun, for a decoder that can decode the picture several times at
  // once (a decoder of its own for each lower part, on a thread of its
  // own, from the first row, passing over the rows above those it hands
  // on): `shares` of the screen's rows (in proportion), top to bottom, the
  // first this sink's own. A sink for each lower part, whose rowsWanted its
  // decoder hands to it (its begin and scaleFor are not called), while
  // this one's rowsWanted then ends above them. Empty where the rows are
  // taken in one part.
  virtual std::vector<PictureRowSink*> lowerParts(const std::vector<double>& shares) {
    (void)shares;
    return {};
  }
};

// Decodes the file `path` (a regular file of at most kPictureMaxFileBytes)
// into `sink`, with the default limits. Every format but WebP is read from
// the file as it is decoded; a WebP is read whole first.
bool decodePictureFileInto(const std::string& path, PictureRowSink& sink, std::string& error);

// Decodes the `size` bytes at `data`; `name` only tells a TGA. False with a
// short reason when the picture is of another format, too large, damaged or
// cut short; `out` is then empty.
bool decodePicture(const std::uint8_t* data, std::size_t size, const std::string& name,
                   const PictureLimits& limits, DecodedPicture& out, std::string& error,
                   const PictureScaleFor& scaleFor = {});

// Reads the file `path` whole (a regular file of at most kPictureMaxFileBytes)
// and decodes it with the default limits.
bool decodePictureFile(const std::string& path, DecodedPicture& out, std::string& error,
                       const PictureScaleFor& scaleFor = {});
