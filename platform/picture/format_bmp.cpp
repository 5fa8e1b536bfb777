// BMP: the core header and the info headers of every version, 1, 4 and 8
// bits through a palette (RLE4 and RLE8 too), 16, 24 and 32 bits direct or
// through bit masks. Uncompressed pixels must all be in the file; coded ones
// must reach the end-of-picture code or the last row.
#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "picture_formats.h"

namespace {

constexpr std::size_t kFileHeader = 14;
enum Compression : std::uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kAlphaBitFields = 6
};

struct Header {
  long width = 0, height = 0;
  bool topDown = false;
  unsigned bits = 0;
  std::uint32_t compression = kRgb;
  std::uint32_t mask[4] = {};  // red, green, blue, alpha
  std::size_t pixelsAt = 0;
  std::size_t paletteAt = 0, paletteEntryBytes = 4, paletteCount = 0;
};

// One channel out of a pixel through its mask, widened to eight bits.
struct Channel {
  std::uint32_t mask = 0;
  int shift = 0, bits = 0;
  explicit Channel(std::uint32_t m) : mask(m) {
    if (!m) return;
    shift = std::countr_zero(m);
    bits = std::min(std::popcount(m >> shift), 8);  // a wider channel keeps its top 8 bits
  }
  std::uint8_t operator()(std::uint32_t pixel) const {
    if (!mask) return 0;
    const std::uint32_t v = (pixel & mask) >> shift >> (std::popcount(mask >> shift) - bits);
    const std::uint32_t top = (1u << bits) - 1;
    return static_cast<std::uint8_t>((v * 255 + top / 2) / top);
  }
};

bool readHeader(const PictureBytes& b, Header& h, std::string& error) {
  const std::uint8_t* d = b.data;
  if (b.size < kFileHeader + 16) {
    error = "truncated: the BMP file ends inside its header";
    return false;
  }
  h.pixelsAt = pictureLe32(d + 10);
  const std::uint32_t headerSize = pictureLe32(d + 14);
  if (headerSize == 12) {  // the oldest header: 16-bit sizes, three-byte palette entries
    h.width = pictureLe16(d + 18);
    h.height = pictureLe16(d + 20);
    h.bits = pictureLe16(d + 24);
    h.paletteEntryBytes = 3;
  } else if (headerSize == 40 || headerSize == 52 || headerSize == 56 || headerSize == 108 ||
             headerSize == 124) {
    if (b.size < kFileHeader + headerSize) {
      error = "truncated: the BMP file ends inside its header";
      return false;
    }
    h.width = static_cast<std::int32_t>(pictureLe32(d + 18));
    const std::int32_t height = static_cast<std::int32_t>(pictureLe32(d + 22));
    h.topDown = height < 0;
    h.height = std::labs(static_cast<long>(height));
    h.bits = pictureLe16(d + 28);
    h.compression = pictureLe32(d + 30);
    h.paletteCount = pictureLe32(d + 46);
    if (headerSize >= 52) {
      for (int c = 0; c < 3; ++c) h.mask[c] = pictureLe32(d + 54 + 4 * c);
      if (headerSize >= 56) h.mask[3] = pictureLe32(d + 66);
    } else if (h.compression == kBitFields || h.compression == kAlphaBitFields) {
      // The masks follow the 40-byte header.
      const int count = h.compression == kAlphaBitFields ? 4 : 3;
      if (b.size < kFileHeader + 40 + 4 * count) {
        error = "truncated: the BMP file ends inside its header";
        return false;
      }
      for (int c = 0; c < count; ++c) h.mask[c] = pictureLe32(d + 54 + 4 * c);
    }
  } else {
    error =
        "a BMP of a kind that is not read (a header of " + std::to_string(headerSize) + " bytes)";
    return false;
  }
  h.paletteAt = kFileHeader + headerSize +
                (headerSize == 40 && h.compression == kBitFields        ? 12
                 : headerSize == 40 && h.compression == kAlphaBitFields ? 16
                                                                        : 0);
  const bool indexed = h.bits == 1 || h.bits == 4 || h.bits == 8;
  const bool valid =
      (h.compression == kRgb && (indexed || h.bits == 16 || h.bits == 24 || h.bits == 32)) ||
      (h.compression == kRle8 && h.bits == 8) || (h.compression == kRle4 && h.bits == 4) ||
      ((h.compression == kBitFields || h.compression == kAlphaBitFields) &&
       (h.bits == 16 || h.bits == 32));
  if (!valid) {
    error = "a BMP of a kind that is not read (" + std::to_string(h.bits) +
            " bits a pixel, compression " + std::to_string(h.compression) + ")";
    return false;
  }
  if (indexed) {
    const std::size_t most = std::size_t{1} << h.bits;
    if (h.paletteCount == 0 || h.paletteCount > most) h.paletteCount = most;
  } else {
    h.paletteCount = 0;
  }
  if (h.compression == kRgb && h.bits == 16) {  // five bits each
    h.mask[0] = 0x7C00, h.mask[1] = 0x03E0, h.mask[2] = 0x001F, h.mask[3] = 0;
  } else if (h.compression == kRgb && (h.bits == 24 || h.bits == 32)) {
    h.mask[0] = 0xFF0000, h.mask[1] = 0x00FF00, h.mask[2] = 0x0000FF, h.mask[3] = 0;
  }
  return true;
}

// The palette as red, green, blue, alpha; entries the file lacks are black.
std::vector<std::uint8_t> readPalette(PictureInput& in, const Header& h, std::string& error) {
  std::vector<std::uint8_t> palette(4 * 256, 0);
  for (std::size_t k = 0; k < 256; ++k) palette[4 * k + 3] = 255;
  std::vector<std::uint8_t> stored(h.paletteCount * h.paletteEntryBytes);
  if (!in.readAt(h.paletteAt, stored.data(), stored.size())) {
    error = "truncated: the BMP file ends inside its palette";
    return {};
  }
  for (std::size_t k = 0; k < h.paletteCount; ++k) {
    const std::uint8_t* e = &stored[k * h.paletteEntryBytes];
    palette[4 * k] = e[2], palette[4 * k + 1] = e[1], palette[4 * k + 2] = e[0];
  }
  return palette;
}

// Run-length coded rows (bottom up): a count and a value, or after a zero an
// escape: 0 the end of a row, 1 the end of the picture, 2 a move, else that
// many single pixels padded to a whole word. Pixels it skips stay
// transparent. The codes are read twice: first to find where each stored row
// starts (the offset of its first code and the column it starts at; a row
// that a move passes over has none), then a row at a time in the order they
// are shown, so that nothing held grows with the picture.
struct RleRowStart {
  std::size_t at = 0;
  long x = 0;
  bool reached = false;
};

class Rle {
 public:
  Rle(PictureInput& in, const Header& h) : in_(in, h.pixelsAt, in.size()), h_(h) {}

  bool findRows(std::vector<RleRowStart>& starts, std::string& error) {
    starts.assign(static_cast<std::size_t>(h_.height), {});
    long x = 0, y = 0;
    starts[0] = {in_.position(), 0, true};
    std::uint8_t code[2];
    while (y < h_.height) {
      if (in_.read(code, 2) < 2) break;
      const unsigned count = code[0], value = code[1];
      if (count > 0) {
        x += count;
      } else if (value == 0) {
        x = 0, ++y;
        if (y < h_.height) starts[y] = {in_.position(), 0, true};
      } else if (value == 1) {
        return true;
      } else if (value == 2) {
        if (in_.read(code, 2) < 2) break;
        x += code[0], y += code[1];
        if (code[1] > 0 && y < h_.height) starts[y] = {in_.position(), x, true};
      } else {
        const std::size_t bytes = ((h_.compression == kRle4 ? (value + 1) / 2 : value) + 1) & ~1u;
        if (in_.left() < bytes) break;
        in_.skip(bytes);
        x += value;
      }
    }
    if (y >= h_.height) return true;  // every row done, the end code left out
    error = "truncated: the BMP data ends before its last row";
    return false;
  }

  // The stored row that starts at `start` into `row` (transparent where no
  // pixel lands), through the palette.
  bool readRow(const RleRowStart& start, const std::vector<std::uint8_t>& palette,
               std::uint8_t* row) {
    std::memset(row, 0, 4 * static_cast<std::size_t>(h_.width));
    if (!start.reached) return true;
    in_.seek(start.at);
    const bool four = h_.compression == kRle4;
    long x = start.x;
    auto put = [&](unsigned index) {
      if (x < h_.width) std::memcpy(&row[4 * static_cast<std::size_t>(x)], &palette[4 * index], 4);
      ++x;
    };
    std::uint8_t code[2], pixels[256];
    for (;;) {
      if (in_.read(code, 2) < 2) return false;
      const unsigned count = code[0], value = code[1];
      if (count > 0) {
        for (unsigned k = 0; k < count; ++k) put(four ? (k & 1 ? value & 15 : value >> 4) : value);
      } else if (value == 0 || value == 1) {
        return true;
      } else if (value == 2) {
        if (in_.read(code, 2) < 2) return false;
        if (code[1] > 0) return true;  // on into a later row
        x += code[0];
      } else {
        const std::size_t bytes = ((four ? (value + 1) / 2 : value) + 1) & ~1u;
        if (in_.read(pixels, bytes) < bytes) return false;
        for (unsigned k = 0; k < value; ++k)
          put(four ? (k & 1 ? pixels[k / 2] & 15 : pixels[k / 2] >> 4) : pixels[k]);
      }
    }
  }

 private:
  PictureReader in_;
  const Header& h_;
};

// One stored row of direct or palette pixels as red, green, blue, alpha.
void unpackRow(const std::uint8_t* row, const Header& h, const std::vector<std::uint8_t>& palette,
               const Channel* channels, std::uint8_t* px) {
  const unsigned bytes = h.bits / 8;
  for (long x = 0; x < h.width; ++x, px += 4) {
    if (h.bits < 8) {
      const unsigned perByte = 8 / h.bits;
      const unsigned shift = 8 - h.bits * (x % perByte + 1);
      const unsigned index = (row[x / perByte] >> shift) & ((1u << h.bits) - 1);
      std::memcpy(px, &palette[4 * index], 4);
    } else if (h.bits == 8) {
      std::memcpy(px, &palette[4 * row[x]], 4);
    } else {
      std::uint32_t pixel = 0;
      for (unsigned k = 0; k < bytes; ++k) pixel |= std::uint32_t{row[x * bytes + k]} << (8 * k);
      for (int c = 0; c < 3; ++c) px[c] = channels[c](pixel);
      px[3] = h.mask[3] ? channels[3](pixel) : 255;
    }
  }
}

}  // namespace

bool decodeBmp(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error) {
  std::vector<std::uint8_t> head(std::min<std::size_t>(in.size(), kFileHeader + 124 + 16));
  if (!in.readAt(0, head.data(), head.size())) {
    error = in.failed();
    return false;
  }
  Header h;
  if (!readHeader({head.data(), head.size()}, h, error)) return false;
  if (!pictureSizeAllowed(h.width, h.height, limits, error)) return false;
  const std::vector<std::uint8_t> palette = readPalette(in, h, error);
  if (palette.empty()) return false;
  if (h.pixelsAt >= in.size()) {
    error = "truncated: the BMP file ends before its pixels";
    return false;
  }
  PictureShape shape;
  shape.width = shape.fullWidth = static_cast<int>(h.width);
  shape.height = shape.fullHeight = static_cast<int>(h.height);
  if (h.compression == kRle8 || h.compression == kRle4) {
    Rle rle(in, h);
    std::vector<RleRowStart> starts;
    if (!rle.findRows(starts, error)) return false;
    if (!sink.begin(shape, error)) return false;
    std::vector<std::uint8_t> row(4 * static_cast<std::size_t>(h.width));
    for (long y = 0; y < h.height; ++y) {
      if (!rle.readRow(starts[static_cast<std::size_t>(h.topDown ? y : h.height - 1 - y)], palette,
                       row.data())) {
        error = in.failed().empty() ? "the file changed while it was read" : in.failed();
        return false;
      }
      sink.row(row.data());
    }
    return true;
  }

  const std::size_t stride = (static_cast<std::size_t>(h.width) * h.bits + 31) / 32 * 4;
  if ((in.size() - h.pixelsAt) / stride < static_cast<std::size_t>(h.height)) {
    error = "truncated: the BMP data ends before its last row";
    return false;
  }
  const Channel channels[4] = {Channel(h.mask[0]), Channel(h.mask[1]), Channel(h.mask[2]),
                               Channel(h.mask[3])};
  std::vector<std::uint8_t> stored(stride), line(4 * static_cast<std::size_t>(h.width));
  auto readRow = [&](long y) {  // row y from the top
    const long at = h.topDown ? y : h.height - 1 - y;
    if (!in.readAt(h.pixelsAt + at * stride, stored.data(), stride)) return false;
    unpackRow(stored.data(), h, palette, channels, line.data());
    return true;
  };
  // A mask for alpha over a picture whose alpha is nought everywhere: an
  // encoder that wrote the spare byte as zero, not a picture of nothing. Its
  // alpha is looked at first, a row at a time.
  bool ignoreAlpha = false;
  if (h.mask[3]) {
    ignoreAlpha = true;
    for (long y = 0; y < h.height && ignoreAlpha; ++y) {
      if (!readRow(y)) break;
      for (long x = 0; x < h.width && ignoreAlpha; ++x) ignoreAlpha = line[4 * x + 3] == 0;
    }
  }
  if (!sink.begin(shape, error)) return false;
  for (long y = 0; y < h.height; ++y) {
    if (!readRow(y)) {
      error =
          in.failed().empty() ? "truncated: the BMP data ends before its last row" : in.failed();
      return false;
    }
    if (ignoreAlpha)
      for (long x = 0; x < h.width; ++x) line[4 * x + 3] = 255;
    sink.row(line.data());
  }
  return true;
}
