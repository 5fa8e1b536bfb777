// zlib's streams for the terminal's pictures, and the PNG file around one.
#include "hosts/terminal/compress.h"

#include <zlib.h>

#include <cstring>
#include <vector>

#include "base/colour.h"

namespace {

void appendBig32(std::string& out, std::uint32_t v) {
  const char bytes[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                         static_cast<char>(v >> 8), static_cast<char>(v)};
  out.append(bytes, 4);
}

// A PNG chunk: its length, type and data, and the CRC of type and data.
void appendChunk(std::string& out, const char (&type)[5], const std::string& data) {
  appendBig32(out, static_cast<std::uint32_t>(data.size()));
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  appendBig32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

bool termCompressionAvailable() {
  return true;
}

bool termDeflate(const std::uint8_t* data, std::size_t size, std::string& out, int level) {
  const std::size_t start = out.size();
  uLongf length = compressBound(static_cast<uLong>(size));
  out.resize(start + length);
  if (compress2(reinterpret_cast<Bytef*>(out.data() + start), &length, data,
                static_cast<uLong>(size), level) != Z_OK) {
    out.resize(start);
    return false;
  }
  out.resize(start + length);
  return true;
}

bool termEncodePng(const std::uint8_t* indices, int width, int height,
                   const VgaDacEntry (&dac)[256], std::string& out, int level) {
  static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
  out.append(kSignature, 8);

  std::string header;
  appendBig32(header, static_cast<std::uint32_t>(width));
  appendBig32(header, static_cast<std::uint32_t>(height));
  header += '\x08';        // bits per index
  header += '\x03';        // indexed colour
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  appendChunk(out, "IHDR", header);

  const std::array<ShownRgb, 256> shown = dacShownRgb(dac);
  std::string palette;
  for (const ShownRgb& c : shown) {
    palette += static_cast<char>(c.red);
    palette += static_cast<char>(c.green);
    palette += static_cast<char>(c.blue);
  }
  appendChunk(out, "PLTE", palette);

  // Each row after its filter byte, 0: indices compress best unfiltered, and
  // deflate finds a row shown twice by itself.
  thread_local std::vector<std::uint8_t> rows;
  const std::size_t stride = static_cast<std::size_t>(width) + 1;
  rows.resize(stride * height);
  for (int y = 0; y < height; ++y) {
    rows[y * stride] = 0;
    std::memcpy(&rows[y * stride + 1], indices + static_cast<std::size_t>(y) * width,
                static_cast<std::size_t>(width));
  }
  std::string data;
  if (!termDeflate(rows.data(), rows.size(), data, level)) return false;
  appendChunk(out, "IDAT", data);
  appendChunk(out, "IEND", {});
  return true;
}
