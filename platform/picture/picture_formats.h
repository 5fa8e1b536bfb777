// The decoders behind decodePicture, one file a format. Each reads the file
// as it decodes it and hands its rows on one by one (a run-length coded BMP
// and a WebP are read whole). Each checks every
// size with pictureSizeAllowed before it allocates for it, or gives a reason.
#pragma once

#include <algorithm>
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

// A PictureInput read a piece at a time through a buffer of its own, for
// the decoders that ask for a few bytes at a time: the bytes in [position,
// limit) of the file.
class PictureReader {
 public:
  PictureReader(PictureInput& in, std::size_t offset, std::size_t limit)
      : in_(in), limit_(std::min(limit, in.size())), start_(std::min(offset, limit_)) {}
  std::size_t position() const { return start_ + next_; }
  std::size_t left() const { return limit_ - position(); }
  // Up to `count` bytes; fewer only at the limit (or where the file cannot be read).
  std::size_t read(std::uint8_t* into, std::size_t count);
  // The next byte, or -1 at the limit.
  int byte() {
    if (next_ == end_ && !fill()) return -1;
    return buffer_[next_++];
  }
  void skip(std::size_t count);
  void seek(std::size_t offset);

 private:
  static constexpr std::size_t kBufferBytes = 64 * 1024;
  bool fill();
  PictureInput& in_;
  std::size_t limit_, start_;  // the buffer holds the file's bytes from start_ on
  std::size_t next_ = 0, end_ = 0;
  std::vector<std::uint8_t> buffer_;
};

// The rows kept whole in a DecodedPicture, for decodePicture.
class PictureCollect final : public PictureRowSink {
 public:
  PictureCollect(DecodedPicture& out, const PictureScaleFor& scaleFor);
  int scaleFor(int width, int height, int orientation) override;
  bool begin(const PictureShape& shape, std::string& error) override;
  void row(const std::uint8_t* pixels) override;
  void rowsWanted(int& first, int& last) const override;
  void skipped(int rows) override;
  void screen(ScreenPicture&& screen) override;

 private:
  DecodedPicture& out_;
  const PictureScaleFor& scaleFor_;
  int y_ = 0, bytes_ = 4;
};

bool decodePng(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
// At the fraction of its size the sink's scaleFor gives.
bool decodeJpeg(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
                std::string& error);
bool decodeGif(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
bool decodeBmp(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
bool decodeTga(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
bool decodePcx(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error);
// The same, kept whole (for the web page, which has the PCX decoder alone).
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
