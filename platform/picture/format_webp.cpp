// WebP, still pictures only, decoded whole by libwebp once the size its
// headers give is allowed, then handed on row by row.
#include <webp/decode.h>

#include <cstring>

#include "exif.h"
#include "picture_formats.h"

namespace {

// Reads the WebP headers first, checks the size they give, and then has libwebp write its pixels
// straight into out.rgba. Failures of either libwebp step pass through one mapping from status to
// text, so the caller can show a reason.
std::string libwebpReason(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "truncated: the WebP data ends early";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory while decoding";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "a WebP of a kind that is not read";
    default:
      return "corrupt WebP data (status " + std::to_string(static_cast<int>(status)) + ")";
  }
}

}  // namespace

bool pictureReadsWebp() {
  return true;
}

namespace {

// The orientation in an EXIF chunk, where the extended format holds one.
int orientationOf(const PictureBytes& in) {
  std::size_t at = 12;
  while (at + 8 <= in.size) {
    const std::uint32_t size = pictureLe32(in.data + at + 4);
    if (size > in.size - at - 8) break;
    if (std::memcmp(in.data + at, "EXIF", 4) == 0) return exifOrientation(in.data + at + 8, size);
    at += 8 + size + (size & 1);
  }
  return 1;
}

}  // namespace

bool decodeWebp(const PictureBytes& in, const PictureLimits& limits, PictureRowSink& sink,
                std::string& error) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) {
    error = "this build's libwebp does not match its headers";
    return false;
  }
  VP8StatusCode status = WebPGetFeatures(in.data, in.size, &config.input);
  if (status != VP8_STATUS_OK) {
    error = libwebpReason(status);
    return false;
  }
  if (config.input.has_animation) {
    error = "an animated WebP, which is not read";
    return false;
  }
  const int width = config.input.width, height = config.input.height;
  if (!pictureSizeAllowed(width, height, limits, error)) return false;
  PictureShape shape;
  shape.width = shape.fullWidth = width;
  shape.height = shape.fullHeight = height;
  shape.orientation = orientationOf(in);
  shape.bytes = config.input.has_alpha ? 4 : 3;
  config.output.colorspace = config.input.has_alpha ? MODE_RGBA : MODE_RGB;
  // libwebp takes the memory for the output only once the file's headers
  // and, for a lossless picture, its codes have been read (a small file that
  // claims a large picture is refused first), and holds the whole picture:
  // cropped decodes are not the same pixels, so it is decoded whole.
  status = WebPDecode(in.data, in.size, &config);
  if (status != VP8_STATUS_OK) {
    WebPFreeDecBuffer(&config.output);
    error = libwebpReason(status);
    return false;
  }
  bool ok = sink.begin(shape, error);
  for (int y = 0; ok && y < height; ++y)
    sink.row(config.output.u.RGBA.rgba + static_cast<std::size_t>(y) * config.output.u.RGBA.stride);
  WebPFreeDecBuffer(&config.output);
  return ok;
}
