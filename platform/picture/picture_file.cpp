// The converter's file side: a picture file read whole, its size checked
// from its header before anything is decoded, and decoded by SDL2_image.
#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/picture/picture.h"
#include "platform/picture/picture_pixels.h"

namespace {

// ---- Reading the file -------------------------------------------------------

struct FdCloser {
  int fd;
  ~FdCloser() { ::close(fd); }
};

// The whole file; non-blocking, so that a FIFO named as a picture is refused
// instead of waiting for a writer.
bool readWhole(const std::string& path, std::vector<std::uint8_t>& bytes, std::string& error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  FdCloser closer{fd};
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "a folder, not a picture file";
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = "not a regular file";
    return false;
  }
  if (st.st_size > kPictureMaxFileBytes) {
    error = "larger than the limit of " + std::to_string(kPictureMaxFileBytes >> 20) + " MiB";
    return false;
  }
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = std::strerror(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  if (bytes.empty()) {
    error = "an empty file";
    return false;
  }
  return true;
}

// ---- What the header says, before anything is decoded ---------------------

unsigned le16(const std::uint8_t* p) {
  return p[0] | p[1] << 8;
}
unsigned be16(const std::uint8_t* p) {
  return p[0] << 8 | p[1];
}
std::uint32_t be32(const std::uint8_t* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::int32_t le32s(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                   std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24);
}

// Walks a JPEG stream's markers: its size from the frame header, and whether
// the data reaches the end-of-image marker. A decoder fills a stream that was
// cut off with grey and calls that a warning; here it is a truncated file.
bool walkJpeg(const std::vector<std::uint8_t>& b, long& width, long& height, std::string& error) {
  const std::size_t n = b.size();
  std::size_t i = 2;
  for (;;) {
    // Outside segments only entropy-coded data lies between markers: skip to the next 0xFF.
    while (i < n && b[i] != 0xFF) ++i;
    while (i < n && b[i] == 0xFF) ++i;  // fill bytes
    if (i >= n) break;
    const std::uint8_t marker = b[i++];
    if (marker == 0xD9) return true;  // end of image
    // A stuffed zero inside entropy-coded data, restart markers, TEM: no length follows.
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
    if (i + 2 > n) break;
    const std::size_t length = be16(&b[i]);
    if (length < 2) {
      error = "corrupt JPEG data (a marker segment of length " + std::to_string(length) + ")";
      return false;
    }
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (i + 7 > n) break;
      height = be16(&b[i + 3]);
      width = be16(&b[i + 5]);
    }
    i += length;
  }
  error = "truncated: the JPEG data ends before its end marker";
  return false;
}

// The picture's size where its format has it in a fixed place, so that a
// huge one is refused before memory is taken for it; 0 x 0 where unknown.
bool headerSize(const std::vector<std::uint8_t>& b, bool tgaByName, long& width, long& height,
                std::string& error) {
  width = height = 0;
  const std::size_t n = b.size();
  if (n >= 24 && std::memcmp(b.data(), "\x89PNG\r\n\x1a\n", 8) == 0) {
    width = be32(&b[16]);
    height = be32(&b[20]);
  } else if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) {
    if (!walkJpeg(b, width, height, error)) return false;
  } else if (n >= 10 && std::memcmp(b.data(), "GIF8", 4) == 0) {
    width = le16(&b[6]);
    height = le16(&b[8]);
  } else if (n >= 26 && b[0] == 'B' && b[1] == 'M') {
    if (le32s(&b[14]) == 12) {  // the oldest header: 16-bit sizes
      width = le16(&b[18]);
      height = le16(&b[20]);
    } else {
      width = std::labs(static_cast<long>(le32s(&b[18])));
      height = std::labs(static_cast<long>(le32s(&b[22])));  // negative: rows top down
    }
  } else if (n >= 128 && b[0] == 10 && b[2] == 1) {  // PCX: an inclusive window
    width = static_cast<long>(le16(&b[8])) - le16(&b[4]) + 1;
    height = static_cast<long>(le16(&b[10])) - le16(&b[6]) + 1;
  } else if (tgaByName && n >= 18) {
    width = le16(&b[12]);
    height = le16(&b[14]);
  }
  return true;
}

std::string upperExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}
struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

}  // namespace

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!readWhole(path, bytes, error)) return false;
  const std::string ext = upperExtension(path);
  long width, height;
  if (!headerSize(bytes, ext == "TGA", width, height, error)) return false;
  if (!pictureSizeAllowed(width, height, error)) return false;

  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  std::unique_ptr<SDL_Surface, SurfaceDeleter> surface(
      IMG_LoadTyped_RW(rw, 1, ext.empty() ? nullptr : ext.c_str()));
  if (!surface) {
    const std::string why = IMG_GetError();
    if (why.find("Unsupported image format") != std::string::npos)
      error = "not a picture in a format that can be read (PNG, JPEG, GIF, BMP, TGA, PCX, ...)";
    else
      error = why.empty() ? "cannot be decoded" : why;
    return false;
  }
  bytes = {};
  if (surface->w <= 0 || surface->h <= 0) {
    error = "a picture without pixels";
    return false;
  }
  if (!pictureSizeAllowed(surface->w, surface->h, error)) return false;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB24 && format != SDL_PIXELFORMAT_RGBA32) {
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!surface) {
      error = std::string("cannot be converted: ") + SDL_GetError();
      return false;
    }
  }
  if (SDL_MUSTLOCK(surface.get())) SDL_LockSurface(surface.get());
  const PicturePixels src{static_cast<const std::uint8_t*>(surface->pixels), surface->w, surface->h,
                          surface->pitch, surface->format->BytesPerPixel};
  pictureConvert(src, settings, out);
  if (SDL_MUSTLOCK(surface.get())) SDL_UnlockSurface(surface.get());
  return true;
}
