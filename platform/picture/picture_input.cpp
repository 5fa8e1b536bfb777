// A picture file's bytes as a decoder reads them, and the rows of a picture
// kept whole where a caller asks for them so.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "picture_formats.h"

// Serves a file's bytes from memory or, through pread at an offset kept here, from a descriptor
// whose own file position is not moved. PictureReader lays a buffer over that: its read drains the
// buffer and calls fill, which first seeks the PictureInput to start_, so other reads of the input
// in between do not disturb it. PictureCollect copies rows into one RGBA block, which begin must
// size before the first row comes.
std::size_t PictureInput::read(std::uint8_t* into, std::size_t count) {
  count = std::min(count, size_ - at_);
  // An empty read may come with no buffer at all (a palette of no entries).
  if (count == 0) return 0;
  if (data_) {
    std::memcpy(into, data_ + at_, count);
    at_ += count;
    return count;
  }
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::pread(fd_, into + got, count - got, static_cast<off_t>(at_ + got));
    if (n < 0 && errno == EINTR) continue;
    // Zero means the file ended before size_: a short read with no message here, which readAt
    // turns into one.
    if (n <= 0) {
      if (n < 0 && failed_.empty()) failed_ = std::strerror(errno);
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  at_ += got;
  return got;
}

bool PictureInput::readAt(std::size_t offset, std::uint8_t* into, std::size_t count) {
  // Comparing against size_ - offset keeps a huge count from wrapping round, as offset + count
  // could.
  if (offset > size_ || count > size_ - offset) return false;
  const std::size_t at = at_;
  at_ = offset;
  const bool whole = read(into, count) == count;
  at_ = at;
  if (!whole && failed_.empty()) failed_ = "the file changed while it was read";
  return whole;
}

bool PictureInput::whole(PictureBytes& bytes, std::vector<std::uint8_t>& storage,
                         std::string& error) {
  if (data_) {
    bytes = {data_, size_};
    return true;
  }
  storage.resize(size_);
  const std::size_t got = [&] {
    const std::size_t at = at_;
    at_ = 0;
    const std::size_t n = read(storage.data(), size_);
    at_ = at;
    return n;
  }();
  if (!failed_.empty()) {
    error = failed_;
    return false;
  }
  // A file found shorter than size_, with no read error, is handed on at the length actually read.
  storage.resize(got);
  bytes = {storage.data(), storage.size()};
  return true;
}

std::size_t PictureReader::read(std::uint8_t* into, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    if (next_ == end_ && !fill()) break;
    const std::size_t n = std::min(count - got, end_ - next_);
    std::memcpy(into + got, &buffer_[next_], n);
    next_ += n, got += n;
  }
  return got;
}

void PictureReader::skip(std::size_t count) {
  const std::size_t held = end_ - next_;
  if (count <= held) {
    next_ += count;
    return;
  }
  seek(position() + count);
}

void PictureReader::seek(std::size_t offset) {
  // With start_ and end_ both 65536, a seek to 70000 only sets next_ to 4464. A seek to start_ +
  // end_ itself empties the buffer.
  if (offset >= start_ && offset < start_ + end_) {  // still in the buffer
    next_ = offset - start_;
    return;
  }
  start_ = std::min(offset, limit_);
  next_ = end_ = 0;
}

bool PictureReader::fill() {
  // The old buffer is used up here, so stepping over all of it leaves position() as it was.
  start_ += end_;
  next_ = end_ = 0;
  if (start_ >= limit_) return false;
  if (buffer_.empty()) buffer_.resize(kBufferBytes);
  const std::size_t want = std::min(buffer_.size(), limit_ - start_);
  in_.seek(start_);
  end_ = in_.read(buffer_.data(), want);
  return end_ > 0;
}

PictureCollect::PictureCollect(DecodedPicture& out, const PictureScaleFor& scaleFor)
    : out_(out), scaleFor_(scaleFor) {}

int PictureCollect::scaleFor(int width, int height, int) {
  return scaleFor_ ? scaleFor_(width, height) : 1;
}

bool PictureCollect::begin(const PictureShape& shape, std::string&) {
  out_.width = shape.width;
  out_.height = shape.height;
  out_.scale = shape.scale;
  out_.orientation = shape.orientation;
  bytes_ = shape.bytes;
  out_.rgba.resize(4 * static_cast<std::size_t>(shape.width) * shape.height);
  return true;
}

void PictureCollect::row(const std::uint8_t* pixels) {
  // y_ also counts the rows passed over, so a row lands at its own place: at width 320, row 2
  // starts at byte 2560.
  std::uint8_t* to = &out_.rgba[4 * static_cast<std::size_t>(y_++) * out_.width];
  if (bytes_ == 4) {
    std::memcpy(to, pixels, 4 * static_cast<std::size_t>(out_.width));
    return;
  }
  for (int x = 0; x < out_.width; ++x, to += 4, pixels += 3)
    to[0] = pixels[0], to[1] = pixels[1], to[2] = pixels[2], to[3] = 255;
}

void PictureCollect::rowsWanted(int& first, int& last) const {
  first = 0, last = out_.height - 1;
}

void PictureCollect::skipped(int rows) {
  y_ += rows;
}

void PictureCollect::screen(ScreenPicture&& screen) {
  out_.screen = std::move(screen);
}
