// A build without zlib: the terminal's pictures go uncompressed (kitty), as
// sixel, or as cells.
#include "hosts/terminal/compress.h"

bool termCompressionAvailable() {
  return false;
}

bool termDeflate(const std::uint8_t*, std::size_t, std::string&, int) {
  return false;
}

bool termEncodePng(const std::uint8_t*, int, int, const VgaDacEntry (&)[256], std::string&, int) {
  return false;
}
