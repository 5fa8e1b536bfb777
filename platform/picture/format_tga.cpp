// TGA: colour-mapped, true-colour and grey pictures, uncompressed or
// run-length coded, in either row order. The data must hold every pixel.
#include <algorithm>
#include <cstring>
#include <vector>

#include "picture_formats.h"

namespace {

constexpr std::size_t kHeader = 18;

// One stored pixel or colour-map entry of `bits` bits as red, green, blue, alpha.
void unpack(const std::uint8_t* p, unsigned bits, bool grey, bool useAlpha, std::uint8_t* rgba) {
  if (grey) {
    rgba[0] = rgba[1] = rgba[2] = p[0];
    rgba[3] = bits == 16 && useAlpha ? p[1] : 255;
  } else if (bits == 15 || bits == 16) {  // 1 5 5 5: alpha, red, green, blue
    const unsigned v = pictureLe16(p);
    auto wide = [](unsigned five) { return static_cast<std::uint8_t>(five << 3 | five >> 2); };
    rgba[0] = wide(v >> 10 & 31), rgba[1] = wide(v >> 5 & 31), rgba[2] = wide(v & 31);
    rgba[3] = bits == 16 && useAlpha && !(v & 0x8000) ? 0 : 255;
  } else {  // blue, green, red (, alpha)
    rgba[0] = p[2], rgba[1] = p[1], rgba[2] = p[0];
    rgba[3] = bits == 32 && useAlpha ? p[3] : 255;
  }
}

}  // namespace

bool decodeTga(const PictureBytes& in, const PictureLimits& limits, DecodedPicture& out,
               std::string& error) {
  const std::uint8_t* d = in.data;
  if (in.size < kHeader) {
    error = "truncated: the TGA file ends inside its header";
    return false;
  }
  const unsigned idLength = d[0], mapType = d[1], type = d[2];
  const unsigned mapFirst = pictureLe16(d + 3), mapLength = pictureLe16(d + 5), mapBits = d[7];
  const long width = pictureLe16(d + 12), height = pictureLe16(d + 14);
  const unsigned bits = d[16], descriptor = d[17];
  const bool mapped = type == 1 || type == 9, grey = type == 3 || type == 11;
  const bool coded = type >= 9;
  const bool kindValid =
      (mapped && mapType == 1 && bits == 8 &&
       (mapBits == 15 || mapBits == 16 || mapBits == 24 || mapBits == 32)) ||
      ((type == 2 || type == 10) && (bits == 15 || bits == 16 || bits == 24 || bits == 32)) ||
      (grey && (bits == 8 || bits == 16));
  if (mapType > 1 || !kindValid) {
    error = "not a TGA picture that can be read (type " + std::to_string(type) + ", " +
            std::to_string(bits) + " bits a pixel)";
    return false;
  }
  if (!pictureSizeAllowed(width, height, limits, error)) return false;
  // Alpha is used where the descriptor says the pixels carry it.
  const bool useAlpha = (descriptor & 15) != 0;

  std::size_t at = kHeader + idLength;
  if (at > in.size) {
    error = "truncated: the TGA file ends inside its identification field";
    return false;
  }
  std::vector<std::uint8_t> map;
  if (mapType == 1) {
    const std::size_t entryBytes = (mapBits + 7) / 8;
    if (at + mapLength * entryBytes > in.size) {
      error = "truncated: the TGA file ends inside its colour map";
      return false;
    }
    if (mapped) {
      map.resize(4 * 256, 0);  // entries outside the map are transparent black
      for (unsigned k = 0; k < mapLength; ++k)
        if (mapFirst + k < 256)
          unpack(d + at + k * entryBytes, mapBits, false, useAlpha, &map[4 * (mapFirst + k)]);
    }
    at += mapLength * entryBytes;
  }

  pictureAllocate(out, static_cast<int>(width), static_cast<int>(height));
  const std::size_t pixelBytes = (bits + 7) / 8;
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  const std::size_t count = static_cast<std::size_t>(width) * height;
  auto store = [&](std::size_t i, const std::uint8_t* p) {
    const std::size_t y = i / width, x = i % width;
    const std::size_t row = topDown ? y : height - 1 - y, column = rightToLeft ? width - 1 - x : x;
    std::uint8_t* px = &out.rgba[4 * (row * width + column)];
    if (mapped)
      std::memcpy(px, &map[4 * p[0]], 4);
    else
      unpack(p, bits, grey, useAlpha, px);
  };
  std::size_t i = 0;
  if (!coded) {
    if ((in.size - at) / pixelBytes < count) {
      error = "truncated: the TGA data ends before its last pixel";
      return false;
    }
    for (; i < count; ++i) store(i, d + at + i * pixelBytes);
  } else {
    // Packets of a count byte: the top bit set, one pixel repeated; clear, that many pixels.
    // A packet may run on into the next row.
    while (i < count) {
      if (at >= in.size) break;
      const unsigned header = d[at++];
      const std::size_t n = std::min<std::size_t>((header & 0x7F) + 1, count - i);
      const std::size_t stored = header & 0x80 ? 1 : n;
      if ((in.size - at) / pixelBytes < stored) break;
      for (std::size_t k = 0; k < n; ++k)
        store(i + k, d + at + (header & 0x80 ? 0 : k * pixelBytes));
      at += stored * pixelBytes;
      i += n;
    }
    if (i < count) {
      error = "truncated: the TGA data ends before its last pixel";
      return false;
    }
  }
  // Alpha of nought everywhere: an encoder that left the byte unset.
  if (useAlpha) {
    bool any = false;
    for (std::size_t k = 3; k < out.rgba.size() && !any; k += 4) any = out.rgba[k] != 0;
    if (!any)
      for (std::size_t k = 3; k < out.rgba.size(); k += 4) out.rgba[k] = 255;
  }
  return true;
}
