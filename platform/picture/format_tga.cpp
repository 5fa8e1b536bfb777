// TGA: colour-mapped, true-colour and grey pictures, uncompressed or
// run-length coded, in either row order. The data must hold every pixel.
// Rows are read from the file one at a time, in the order they are shown:
// where they are coded, from each row's start as a first reading of the
// packets found it.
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

bool decodeTga(PictureInput& in, const PictureLimits& limits, PictureRowSink& sink,
               std::string& error) {
  std::uint8_t d[kHeader];
  if (in.size() < kHeader || !in.readAt(0, d, kHeader)) {
    error = in.failed().empty() ? "truncated: the TGA file ends inside its header" : in.failed();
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
  if (at > in.size()) {
    error = "truncated: the TGA file ends inside its identification field";
    return false;
  }
  std::vector<std::uint8_t> map;
  if (mapType == 1) {
    const std::size_t entryBytes = (mapBits + 7) / 8;
    std::vector<std::uint8_t> stored(mapLength * entryBytes);
    if (!in.readAt(at, stored.data(), stored.size())) {
      error = "truncated: the TGA file ends inside its colour map";
      return false;
    }
    if (mapped) {
      map.resize(4 * 256, 0);  // entries outside the map are transparent black
      for (unsigned k = 0; k < mapLength; ++k)
        if (mapFirst + k < 256)
          unpack(&stored[k * entryBytes], mapBits, false, useAlpha, &map[4 * (mapFirst + k)]);
    }
    at += stored.size();
  }

  const std::size_t pixelBytes = (bits + 7) / 8;
  const bool topDown = descriptor & 0x20, rightToLeft = descriptor & 0x10;
  const std::size_t rowBytes = pixelBytes * width;
  auto toRgba = [&](const std::uint8_t* p, std::uint8_t* px) {
    if (mapped)
      std::memcpy(px, &map[4 * p[0]], 4);
    else
      unpack(p, bits, grey, useAlpha, px);
  };
  bool anyAlpha = !useAlpha;
  auto lookAtAlpha = [&](const std::uint8_t* p, std::size_t n) {
    std::uint8_t px[4];
    for (std::size_t k = 0; k < n && !anyAlpha; ++k, p += pixelBytes) {
      toRgba(p, px);
      anyAlpha = px[3] != 0;
    }
  };

  // Each stored row's start in run-length coded data: the packet it starts
  // in, and how many of that packet's pixels the rows before it took. Packets
  // of a count byte: the top bit set, one pixel repeated; clear, that many
  // pixels. A packet may run on into the next row.
  struct RowStart {
    std::size_t packet = 0, taken = 0;
  };
  std::vector<RowStart> starts;
  PictureReader reader(in, at, in.size());
  std::vector<std::uint8_t> packet(128 * pixelBytes);
  if (coded) {
    starts.resize(static_cast<std::size_t>(height));
    const std::size_t count = static_cast<std::size_t>(width) * height;
    std::size_t i = 0, row = 0;
    while (i < count) {
      const std::size_t where = reader.position();
      const int header = reader.byte();
      if (header < 0) break;
      const std::size_t n = std::min<std::size_t>((header & 0x7F) + 1, count - i);
      const std::size_t stored = header & 0x80 ? 1 : n;
      if (reader.read(packet.data(), stored * pixelBytes) < stored * pixelBytes) break;
      for (; row < starts.size() && row * width < i + n; ++row)
        starts[row] = {where, row * width - i};
      if (!anyAlpha) lookAtAlpha(packet.data(), stored);
      i += n;
    }
    if (i < count) {
      error =
          in.failed().empty() ? "truncated: the TGA data ends before its last pixel" : in.failed();
      return false;
    }
  } else {
    if ((in.size() - at) / pixelBytes < static_cast<std::size_t>(width) * height) {
      error = "truncated: the TGA data ends before its last pixel";
      return false;
    }
  }
  std::vector<std::uint8_t> stored(rowBytes), rgba(4 * static_cast<std::size_t>(width));
  // Stored row `r` into `stored`, as its pixels' bytes.
  auto readRow = [&](std::size_t r) {
    if (!coded) return in.readAt(at + r * rowBytes, stored.data(), rowBytes);
    reader.seek(starts[r].packet);
    std::size_t taken = starts[r].taken, x = 0;
    while (x < static_cast<std::size_t>(width)) {
      const int header = reader.byte();
      if (header < 0) return false;
      const std::size_t n = (header & 0x7F) + 1;
      const bool repeated = header & 0x80;
      if (reader.read(packet.data(), (repeated ? 1 : n) * pixelBytes) <
          (repeated ? 1 : n) * pixelBytes)
        return false;
      for (std::size_t k = taken; k < n && x < static_cast<std::size_t>(width); ++k, ++x)
        std::memcpy(&stored[x * pixelBytes], &packet[repeated ? 0 : k * pixelBytes], pixelBytes);
      taken = 0;
    }
    return true;
  };
  if (!coded && !anyAlpha)
    for (std::size_t r = 0; r < static_cast<std::size_t>(height) && !anyAlpha; ++r) {
      if (!readRow(r)) break;
      lookAtAlpha(stored.data(), width);
    }

  PictureShape shape;
  shape.width = shape.fullWidth = static_cast<int>(width);
  shape.height = shape.fullHeight = static_cast<int>(height);
  if (!sink.begin(shape, error)) return false;
  for (long y = 0; y < height; ++y) {
    if (!readRow(static_cast<std::size_t>(topDown ? y : height - 1 - y))) {
      error =
          in.failed().empty() ? "truncated: the TGA data ends before its last pixel" : in.failed();
      return false;
    }
    for (long x = 0; x < width; ++x) {
      std::uint8_t* px = &rgba[4 * static_cast<std::size_t>(rightToLeft ? width - 1 - x : x)];
      toRgba(&stored[x * pixelBytes], px);
      // Alpha of nought everywhere: an encoder that left the byte unset.
      if (!anyAlpha) px[3] = 255;
    }
    sink.row(rgba.data());
  }
  return true;
}
