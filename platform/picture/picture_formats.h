// The decoders behind decodePicture, one file a format. PNG, JPEG and BMP
// read the file as they decode it and hand their rows on one by one (a
// run-length coded BMP is read whole); the others
// are handed the whole file and fill a DecodedPicture. Each checks every
// size with pictureSizeAllowed before it allocates for it, or gives a reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "picture/picture_file.h"

struct PictureBytes {
  const std::uint8_t* data;
  std::size_t size;
};

// A file's bytes, read in order as a decoder asks for them: from memory, or
// from an open file a piece at a time.
class PictureInput {
 public:
  PictureInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  PictureInput(int fd, std::size_t size) : fd_(fd), size_(size) {}
  std::size_t size() const { return size_; }
  std::size_t position() const { return at_; }
  // Up to `count` bytes from the position on; fewer only at the end (or
  // where the file cannot be read: then failed() says why).
  std::size_t read(std::uint8_t* into, std::size_t count);
  void seek(std::size_t offset) { at_ = offset < size_ ? offset : size_; }
  // The bytes at [offset, offset + count) into `into`; false past the end.
  bool readAt(std::size_t offset, std::uint8_t* into, std::size_t count);
  // The whole file in memory: in place, or read into `storage`.
  bool whole(PictureBytes& bytes, std::vector<std::uint8_t>& storage, std::string& error);
  const std::string& failed() const { return failed_; }

 private:
  const std::uint8_t* data_ = nullptr;
  int fd_ = -1;
  std::size_t size_ = 0, at_ = 0;
  std::string failed_;
};

// out.rgba made for `width` x `height` pixels, all transparent black; the
// size must have been allowed. Here, so that a decoder builds on its own (the
// web page's module has the PCX decoder alone).
inline void pictureAllocate(DecodedPicture& out, int width, int height) {
  out.width = width;
  out.height = height;
  out.rgba.assign(4 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
}

bool decodePng(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
// At the fraction of its size the sink's scaleFor gives.
bool decodeJpeg(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
                std::string& error);
bool decodeGif(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
bool decodeBmp(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
bool decodeTga(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
bool decodePcx(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error);
// WebP: format_webp.cpp in a build with libwebp; format_webp_unavailable.cpp
// elsewhere, which refuses a WebP by name, saying why.
bool pictureReadsWebp();
bool decodeWebp(const PictureBytes& in, const PictureLimits& limits, PictureRowSink& sink,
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
