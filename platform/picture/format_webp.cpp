// WebP, still pictures only, decoded with libwebp into memory of our own once
// the size its headers give is allowed.
#include <webp/decode.h>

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

bool decodeWebp(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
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
  if (!pictureSizeAllowed(config.input.width, config.input.height, limits, error)) return false;
  pictureAllocate(out, config.input.width, config.input.height);
  config.output.colorspace = MODE_RGBA;
  // The vector owns the memory and must not be resized until WebPDecode returns. The stride is in
  // bytes: a picture 100 pixels wide takes 400 a row.
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = out.rgba.data();
  config.output.u.RGBA.stride = 4 * config.input.width;
  config.output.u.RGBA.size = out.rgba.size();
  status = WebPDecode(in.data, in.size, &config);
  // Run before the status is tested, so success and failure both release what libwebp holds;
  // external memory is left alone and stays with `out`.
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) {
    error = libwebpReason(status);
    return false;
  }
  return true;
}
