// The decoders behind decodePicture, one file a format. Each is handed the
// whole file, checks every size with pictureSizeAllowed before it allocates
// for it, and fills a DecodedPicture or gives a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "picture/picture_file.h"

struct PictureBytes {
  const std::uint8_t* data;
  std::size_t size;
};

// out.rgba made for `width` x `height` pixels, all transparent black; the
// size must have been allowed. Here, so that a decoder builds on its own (the
// web page's module has the PCX decoder alone).
inline void pictureAllocate(DecodedPicture& out, int width, int height) {
  out.width = width;
  out.height = height;
  out.rgba.assign(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

bool decodePng(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
// At the fraction of its size `scaleFor` gives, where it gives one.
bool decodeJpeg(const PictureBytes& in, const PictureLimits& limits,
                const PictureScaleFor& scaleFor, DecodedPicture& out, std::string& error);
bool decodeGif(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
bool decodeBmp(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
bool decodeTga(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
bool decodePcx(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
// WebP: format_webp.cpp in a build with libwebp; format_webp_unavailable.cpp
// elsewhere, which refuses a WebP by name, saying why.
bool pictureReadsWebp();
bool decodeWebp(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
                std::string& error);

// Fields as stored: little- and big-endian, unsigned.
inline unsigned pictureLe16(const std::uint8_t* p) {
  return p[0] | p[1] << 8;
}
inline std::uint32_t pictureLe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
         std::uint32_t{p[3]} << 24;
}
inline unsigned pictureBe16(const std::uint8_t* p) {
  return p[0] << 8 | p[1];
}
inline std::uint32_t pictureBe32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
