// PCX of every common kind: 1 bit in one to four planes, 2 and 4 bits in
// one, 8 bits through the palette behind the pixels, 8 bits in three or four
// planes of red, green, blue (and alpha); run-length coded or not. The window
// is read unsigned and must not end before it starts. Palettes are read as
// the program's loader reads them: each byte four times a DAC level.
//
// A file that the loader reads as it is (320 x 200, one 8-bit plane of 320
// bytes a line, run-length coded) is kept exactly as the loader takes it,
// pixels and palette, so that the program shows it unchanged.
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/colour.h"
#include "picture_formats.h"

namespace {

constexpr std::size_t kHeader = 128, kTrailer = 768;
constexpr std::uint8_t kCountBase = 0xC0;  // 11xxxxxx: a count of the low six bits
constexpr int kScreenWidth = 320, kScreenHeight = 200;

// The 16 colours of the EGA, for files that say they carry no palette (version 3).
constexpr std::uint8_t kEgaColours[16][3] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},  {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},  {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

struct Header {
  unsigned version, encoding, bits, planes, bytesPerLine;
  long width, height;
};

// Palette bytes as the loader reads them: the DAC level (the byte divided by
// four), shown as the screen widens it.
std::uint8_t asShown(std::uint8_t stored) {
  return dacTo8(static_cast<std::uint8_t>(stored >> 2));
}

// The coded data, line by line; a run may go on into the next line.
struct Lines {
  PictureReader& in;
  bool coded;
  unsigned runLeft = 0;
  std::uint8_t runValue = 0;

  bool next(std::uint8_t* line, std::size_t length) {
    std::size_t i = 0;
    while (i < length) {
      if (runLeft > 0) {
        const std::size_t n = std::min<std::size_t>(runLeft, length - i);
        std::memset(line + i, runValue, n);
        i += n;
        runLeft -= static_cast<unsigned>(n);
        continue;
      }
      if (!coded) {
        const std::size_t n = in.read(line + i, length - i);
        i += n;
        if (n == 0) return false;
        continue;
      }
      const int b = in.byte();
      if (b < 0) return false;
      if (b < kCountBase) {
        line[i++] = static_cast<std::uint8_t>(b);
        continue;
      }
      const int value = in.byte();
      if (value < 0) return false;
      runLeft = b & 0x3F;
      runValue = static_cast<std::uint8_t>(value);
    }
    return true;
  }
};

bool readHeader(const std::uint8_t* d, std::size_t size, Header& h, std::string& error) {
  if (size < kHeader) {
    error = "truncated: the PCX file ends inside its header";
    return false;
  }
  h.version = d[1];
  h.encoding = d[2];
  h.bits = d[3];
  h.planes = d[65];
  h.bytesPerLine = pictureLe16(d + 66);
  const long xMin = pictureLe16(d + 4), yMin = pictureLe16(d + 6);
  const long xMax = pictureLe16(d + 8), yMax = pictureLe16(d + 10);
  if (xMax < xMin || yMax < yMin) {
    error = "corrupt PCX header: its window (" + std::to_string(xMin) + "," + std::to_string(yMin) +
            " to " + std::to_string(xMax) + "," + std::to_string(yMax) + ") ends before it starts";
    return false;
  }
  h.width = xMax - xMin + 1;
  h.height = yMax - yMin + 1;
  const bool known = (h.bits == 1 && h.planes >= 1 && h.planes <= 4) ||
                     ((h.bits == 2 || h.bits == 4) && h.planes == 1) ||
                     (h.bits == 8 && (h.planes == 1 || h.planes == 3 || h.planes == 4));
  if (!known) {
    error = "a PCX of " + std::to_string(h.bits) + " bits in " + std::to_string(h.planes) +
            " planes, a kind that is not read";
    return false;
  }
  return true;
}

}  // namespace

bool decodePcx(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error) {
  std::uint8_t d[kHeader];
  const bool headed = in.readAt(0, d, std::min(in.size(), kHeader));
  Header h;
  if (!readHeader(d, headed ? in.size() : 0, h, error)) return false;
  if (!pictureSizeAllowed(h.width, h.height, limits, error)) return false;
  if (static_cast<long>(h.bytesPerLine) * 8 < h.width * static_cast<long>(h.bits)) {
    error = "corrupt PCX header: " + std::to_string(h.bytesPerLine) +
            " bytes a line hold fewer than " + std::to_string(h.width) + " pixels";
    return false;
  }
  const bool trailer = h.bits == 8 && h.planes == 1;
  if (trailer && in.size() < kHeader + kTrailer) {
    error = "truncated: the PCX file has no room for its 256-colour palette";
    return false;
  }
  std::uint8_t stored[kTrailer];
  if (trailer && !in.readAt(in.size() - kTrailer, stored, kTrailer)) {
    error = in.failed();
    return false;
  }

  // The colours of the indices, as red, green, blue.
  std::uint8_t colours[256][3] = {};
  if (trailer) {
    for (int k = 0; k < 256; ++k)
      for (int c = 0; c < 3; ++c) colours[k][c] = asShown(stored[3 * k + c]);
  } else if (h.bits == 1 && h.planes == 1) {
    std::memset(colours[1], 255, 3);  // black and white
  } else if (h.bits < 8) {
    for (int k = 0; k < 16; ++k)
      for (int c = 0; c < 3; ++c)
        colours[k][c] = h.version == 3 ? kEgaColours[k][c] : asShown(d[16 + 3 * k + c]);
  }

  const bool asLoaded = trailer && h.encoding == 1 && h.width == kScreenWidth &&
                        h.height == kScreenHeight && h.bytesPerLine == kScreenWidth;
  PictureReader reader(in, kHeader, trailer ? in.size() - kTrailer : in.size());
  Lines lines{reader, h.encoding == 1};
  const std::size_t lineBytes = std::size_t{h.planes} * h.bytesPerLine;
  std::vector<std::uint8_t> line(lineBytes);

  if (asLoaded) {
    ScreenPicture screen;
    screen.exactColours = true;
    for (int y = 0; y < kScreenHeight; ++y) {
      if (!lines.next(&screen.pixels[y * kScreenWidth], kScreenWidth)) {
        error = "truncated: the PCX data ends before its last row";
        return false;
      }
    }
    for (std::size_t k = 0; k < kTrailer; ++k) screen.palette[k] = stored[k] >> 2;
    sink.screen(std::move(screen));
    return true;
  }

  PictureShape shape;
  shape.width = shape.fullWidth = static_cast<int>(h.width);
  shape.height = shape.fullHeight = static_cast<int>(h.height);
  if (!sink.begin(shape, error)) return false;
  std::vector<std::uint8_t> rgba(4 * static_cast<std::size_t>(h.width));
  for (long y = 0; y < h.height; ++y) {
    if (!lines.next(line.data(), lineBytes)) {
      error =
          in.failed().empty() ? "truncated: the PCX data ends before its last row" : in.failed();
      return false;
    }
    std::uint8_t* px = rgba.data();
    for (long x = 0; x < h.width; ++x, px += 4) {
      if (h.planes >= 3 && h.bits == 8) {
        for (unsigned c = 0; c < 3; ++c) px[c] = line[c * h.bytesPerLine + x];
        px[3] = h.planes == 4 ? line[3 * h.bytesPerLine + x] : 255;
        continue;
      }
      unsigned index = 0;
      if (h.bits == 1) {
        for (unsigned p = 0; p < h.planes; ++p)
          index |= ((line[p * h.bytesPerLine + x / 8] >> (7 - x % 8)) & 1u) << p;
      } else if (h.bits == 8) {
        index = line[x];
      } else {
        const unsigned perByte = 8 / h.bits;
        index = (line[x / perByte] >> (8 - h.bits * (x % perByte + 1))) & ((1u << h.bits) - 1);
      }
      std::memcpy(px, colours[index], 3);
      px[3] = 255;
    }
    sink.row(rgba.data());
  }
  return true;
}

bool decodePcx(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error) {
  PictureInput input(in.data, in.size);
  const PictureScaleFor whole;
  PictureCollect collect(out, whole);
  return decodePcx(input, limits, collect, error);
}
