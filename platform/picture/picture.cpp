// The picture converter: a file of any common format decoded (SDL2_image),
// fitted to the screen and reduced to 256 colours (platform/colours).
#include "platform/picture/picture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "platform/colours/quantise.h"
#include "platform/hosts/monitor.h"
#include "platform/picture/jpeg_scaled.h"
#include "tools/pcxwrite.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
// The sync code the program sets before it shows the picture (the 480-line
// code on top of mode 0x13): with the vga monitor its pixels are square.
constexpr std::uint8_t kProgramMiscOutput = 0xE3;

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

unsigned le16(const std::uint8_t* p) { return p[0] | p[1] << 8; }
unsigned be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }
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
    // Outside segments only entropy-coded data lies between markers: skip to the next 0xFF
    // (memchr: the data is nearly all of a large file).
    const void* next = i < n ? std::memchr(&b[i], 0xFF, n - i) : nullptr;
    i = next ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(next) - b.data()) : n;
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
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
                       marker != 0xCC;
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

bool sizeWithinLimits(long width, long height, std::string& error) {
  if (width <= kPictureMaxSide && height <= kPictureMaxSide && width * height <= kPictureMaxPixels)
    return true;
  error = std::to_string(width) + " x " + std::to_string(height) +
          " pixels is too large to decode (the limit is " +
          std::to_string(kPictureMaxPixels / (1024 * 1024)) + " million pixels, " +
          std::to_string(kPictureMaxSide) + " on a side)";
  return false;
}

std::string upperExtension(const std::string& path) {
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string ext = path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return ext;
}

// ---- Geometry -----------------------------------------------------------------

// Which part of the picture is shown, in its own pixels, and where on the
// screen it goes.
struct Placement {
  double sx, sy, sw, sh;
  int dx, dy, dw, dh;
};

Placement place(int width, int height, const PictureSettings& settings) {
  const double aspect = monitorPixelAspect(settings.monitor, kProgramMiscOutput).value();
  // The screen as the monitor shows it, measured in widths of one of its pixels.
  const double screenW = kWidth, screenH = kHeight * aspect;
  Placement p{};
  if (settings.fit == PictureFit::Cover) {
    const double scale = std::max(screenW / width, screenH / height);
    p.sw = std::min<double>(width, screenW / scale);
    p.sh = std::min<double>(height, screenH / scale);
    p.sx = (width - p.sw) / 2;
    p.sy = (height - p.sh) / 2;
    p.dw = kWidth;
    p.dh = kHeight;
  } else {
    const double scale = std::min(screenW / width, screenH / height);
    p.sw = width;
    p.sh = height;
    p.dw = std::clamp(static_cast<int>(std::lround(width * scale)), 1, kWidth);
    p.dh = std::clamp(static_cast<int>(std::lround(height * scale / aspect)), 1, kHeight);
    p.dx = (kWidth - p.dw) / 2;
    p.dy = (kHeight - p.dh) / 2;
  }
  return p;
}

// ---- Pixels ---------------------------------------------------------------------

struct Pixels {
  const std::uint8_t* data;
  int width, height;
  long pitch;
  int bytes;  // 3: red, green, blue; 4: and alpha
};

const std::array<float, 256>& linearTable() {
  static const std::array<float, 256> table = [] {
    std::array<float, 256> t{};
    for (int v = 0; v < 256; ++v) {
      const double c = v / 255.0;
      t[v] = static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return t;
  }();
  return table;
}

struct Tap {
  int index;
  float weight;
};

// Box-filter taps: output pixel i covers [start + length * i / count,
// start + length * (i + 1) / count) of the input, each input pixel weighted
// by how much of it lies inside.
std::vector<std::vector<Tap>> boxTaps(double start, double length, int count, int limit) {
  std::vector<std::vector<Tap>> taps(count);
  for (int i = 0; i < count; ++i) {
    const double a = start + length * i / count, b = start + length * (i + 1) / count;
    for (int j = static_cast<int>(std::floor(a)); j < b; ++j) {
      const double w = std::min<double>(b, j + 1) - std::max<double>(a, j);
      if (w > 1e-9) taps[i].push_back({std::clamp(j, 0, limit - 1), static_cast<float>(w / (b - a))});
    }
  }
  return taps;
}

// One input row filtered across into `line` (linear red, green, blue),
// alpha laid over black.
template <int kBytes>
void filterRow(const std::uint8_t* row, const std::vector<std::vector<Tap>>& xs, float* line) {
  const auto& lin = linearTable();
  for (std::size_t x = 0; x < xs.size(); ++x) {
    float r = 0, g = 0, b = 0;
    for (const Tap& t : xs[x]) {
      const std::uint8_t* px = row + static_cast<long>(t.index) * kBytes;
      float w = t.weight;
      if constexpr (kBytes == 4) w *= px[3] * (1.0f / 255);
      r += w * lin[px[0]];
      g += w * lin[px[1]];
      b += w * lin[px[2]];
    }
    line[3 * x] = r;
    line[3 * x + 1] = g;
    line[3 * x + 2] = b;
  }
}

// The shown part scaled to its place by area, in linear light: the screen
// as 320 x 200 linear red, green, blue, black outside the placement.
std::vector<float> scaleByArea(const Pixels& src, const Placement& p) {
  const auto xs = boxTaps(p.sx, p.sw, p.dw, src.width);
  const auto ys = boxTaps(p.sy, p.sh, p.dh, src.height);
  std::vector<float> line(3 * p.dw), screen(3 * kWidth * kHeight, 0.0f);
  for (int y = 0; y < p.dh; ++y) {
    float* sum = &screen[3 * ((p.dy + y) * kWidth + p.dx)];
    for (const Tap& t : ys[y]) {
      const std::uint8_t* row = src.data + t.index * src.pitch;
      if (src.bytes == 4)
        filterRow<4>(row, xs, line.data());
      else
        filterRow<3>(row, xs, line.data());
      for (int k = 0; k < 3 * p.dw; ++k) sum[k] += t.weight * line[k];
    }
  }
  return screen;
}

std::uint32_t colourAt(const Pixels& src, int x, int y) {
  const std::uint8_t* px = src.data + y * src.pitch + static_cast<long>(x) * src.bytes;
  if (src.bytes == 3) return std::uint32_t{px[0]} << 16 | px[1] << 8 | px[2];
  const unsigned a = px[3];
  auto over = [a](unsigned c) { return (c * a + 127) / 255; };  // laid over black
  return over(px[0]) << 16 | over(px[1]) << 8 | over(px[2]);
}

// The picture's colours other than black, in order of first appearance, when
// there are at most 255 of them (entry 0 is black); false otherwise.
bool fewColours(const Pixels& src, std::vector<std::uint32_t>& colours) {
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, 1024> slots;
  slots.fill(kEmpty);
  colours.clear();
  std::uint32_t last = 0;  // runs of one colour are common: skip them cheaply
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint32_t c = colourAt(src, x, y);
      if (c == last) continue;
      last = c;
      std::size_t h = (c * 2654435761u) >> 22;
      while (slots[h] != kEmpty && slots[h] != c) h = (h + 1) & 1023;
      if (slots[h] == c) continue;
      slots[h] = c;
      colours.push_back(c);
      if (colours.size() > 255) return false;
    }
  return true;
}

std::uint8_t sixBits(std::uint32_t eight) { return static_cast<std::uint8_t>((eight * 63 + 127) / 255); }

// Whether the DAC shows each of the colours as a colour of its own. Where
// two fall on one, the picture has steps finer than the screen's, a
// gradient most often, and kept undithered it shows bands four times as wide
// as its own: such a picture is reduced as any other.
bool distinctOnTheDac(const std::vector<std::uint32_t>& colours) {
  std::vector<std::uint32_t> shown;
  for (const std::uint32_t c : colours)
    shown.push_back(std::uint32_t{sixBits(c >> 16)} << 12 | sixBits(c >> 8 & 0xFF) << 6 |
                    sixBits(c & 0xFF));
  std::sort(shown.begin(), shown.end());
  return std::adjacent_find(shown.begin(), shown.end()) == shown.end();
}

// A picture of few colours keeps them: each pixel takes the colour of the
// picture pixel nearest its centre.
void keepColours(const Pixels& src, const Placement& p, const std::vector<std::uint32_t>& colours,
                 ScreenPicture& out) {
  std::fill(out.pixels.begin(), out.pixels.end(), 0);
  std::fill(std::begin(out.palette), std::end(out.palette), 0);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    out.palette[3 * (k + 1)] = sixBits(colours[k] >> 16);
    out.palette[3 * (k + 1) + 1] = sixBits(colours[k] >> 8 & 0xFF);
    out.palette[3 * (k + 1) + 2] = sixBits(colours[k] & 0xFF);
  }
  std::vector<int> columns(p.dw);
  for (int x = 0; x < p.dw; ++x)
    columns[x] = std::clamp(static_cast<int>(std::floor(p.sx + (x + 0.5) * p.sw / p.dw)), 0,
                            src.width - 1);
  for (int y = 0; y < p.dh; ++y) {
    const int row =
        std::clamp(static_cast<int>(std::floor(p.sy + (y + 0.5) * p.sh / p.dh)), 0, src.height - 1);
    for (int x = 0; x < p.dw; ++x) {
      const std::uint32_t c = colourAt(src, columns[x], row);
      std::uint8_t index = 0;
      if (c != 0)
        index = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), c) -
                                          colours.begin() + 1);
      out.pixels[(p.dy + y) * kWidth + p.dx + x] = index;
    }
  }
  out.exactColours = true;
}

// ---- Reducing to 256 colours ---------------------------------------------------

void reduceColours(const std::vector<float>& screen, ScreenPicture& out) {
  quantiseScreen(screen.data(), out.palette, out.pixels.data());
  out.exactColours = false;
}

void convertPlaced(const Pixels& src, const Placement& p, ScreenPicture& out) {
  std::vector<std::uint32_t> colours;
  if (fewColours(src, colours) && distinctOnTheDac(colours))
    keepColours(src, p, colours, out);
  else
    reduceColours(scaleByArea(src, p), out);
}

void convert(const Pixels& src, const PictureSettings& settings, ScreenPicture& out) {
  convertPlaced(src, place(src.width, src.height, settings), out);
}

#ifdef ROTOZOOM_HAVE_JPEG
// A JPEG decoded at the smallest scale that keeps at least this many of its
// pixels across each screen pixel (bench/picture-quality.sh measures one and
// two alike: the scaled transform averages as finely as the screen needs).
constexpr double kJpegPerScreenPixel = 2;

// True when the file is a JPEG this path decodes, with `out` made or
// `error` saying why it is corrupt; false with no error for one it leaves
// to the general decoder.
bool convertJpeg(const std::vector<std::uint8_t>& bytes, long width, long height,
                 const PictureSettings& settings, ScreenPicture& out, std::string& error) {
  error.clear();
  if (bytes.size() < 3 || bytes[0] != 0xFF || bytes[1] != 0xD8 || width <= 0 || height <= 0)
    return false;
  Placement p = place(static_cast<int>(width), static_cast<int>(height), settings);
  ScaledJpeg jpeg;
  const int scale = jpegScaleFor(p.sw, p.sh, p.dw, p.dh, kJpegPerScreenPixel);
  // The same part of the picture, in the decoded pixels: only its rows are decoded.
  p.sx /= scale, p.sy /= scale, p.sw /= scale, p.sh /= scale;
  const int fromRow = static_cast<int>(std::floor(p.sy));
  const int toRow = static_cast<int>(std::ceil(p.sy + p.sh));
  if (!decodeJpegScaled(bytes.data(), bytes.size(), scale, fromRow, toRow, jpeg, error))
    return !error.empty();
  p.sy -= jpeg.firstRow;
  convertPlaced({jpeg.rgb.data(), jpeg.width, jpeg.rows, 3L * jpeg.width, 3}, p, out);
  return true;
}
#endif

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};

}  // namespace

void pictureFromRgba(const std::uint8_t* rgba, int width, int height,
                     const PictureSettings& settings, ScreenPicture& out) {
  convert({rgba, width, height, 4L * width, 4}, settings, out);
}

bool pictureFromFile(const std::string& path, const PictureSettings& settings, ScreenPicture& out,
                     std::string& error) {
  std::vector<std::uint8_t> bytes;
  if (!readWhole(path, bytes, error)) return false;
  const std::string ext = upperExtension(path);
  long width, height;
  if (!headerSize(bytes, ext == "TGA", width, height, error)) return false;
  if (!sizeWithinLimits(width, height, error)) return false;
#ifdef ROTOZOOM_HAVE_JPEG
  if (convertJpeg(bytes, width, height, settings, out, error)) return error.empty();
#endif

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
  if (!sizeWithinLimits(surface->w, surface->h, error)) return false;
  const Uint32 format = surface->format->format;
  if (format != SDL_PIXELFORMAT_RGB24 && format != SDL_PIXELFORMAT_RGBA32) {
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!surface) {
      error = std::string("cannot be converted: ") + SDL_GetError();
      return false;
    }
  }
  if (SDL_MUSTLOCK(surface.get())) SDL_LockSurface(surface.get());
  const Pixels src{static_cast<const std::uint8_t*>(surface->pixels), surface->w, surface->h,
                   surface->pitch, surface->format->BytesPerPixel};
  convert(src, settings, out);
  if (SDL_MUSTLOCK(surface.get())) SDL_UnlockSurface(surface.get());
  return true;
}

std::vector<std::uint8_t> pictureToPcx(const ScreenPicture& picture) {
  return pcxEncode(picture.pixels.data(), picture.palette);
}
