// The frames the web page must show, from the plain renderer of the tests:
// prints a 32-bit FNV-1a hash of each of the first N frames of the demo's
// sweep over PICTURE, one a line, for the browser tests to compare with.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gfx/gfx.h"
#include "oracle/reference.h"

namespace {

std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t hash = 0x811C9DC5u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x01000193u;
  return hash;
}

}  // namespace

int main(int argc, char** argv) {
  const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (argc != 3 || frames <= 0 || frames > 100000) {
    std::fprintf(stderr, "usage: web_reference PICTURE.pcx FRAMES\n");
    return 2;
  }
  std::uint8_t palette[768];
  std::uint8_t* picture = gfxLoadPCX(argv[1], nullptr, palette);
  if (!picture) {
    std::fprintf(stderr, "web_reference: cannot load \"%s\": %s\n", argv[1], gfxGetPCXError());
    return 1;
  }
  gfxInitTables();
  std::vector<std::uint8_t> frame(64000);
  Sweep sweep;
  for (long n = 0; n < frames; ++n, sweep.step()) {
    std::memset(frame.data(), 0, frame.size());
    referenceRotate(picture, frame.data(), sweep.angle, sweep.scale);
    std::printf("%08x\n", static_cast<unsigned>(fnv1a(frame.data(), frame.size())));
  }
  std::free(picture);
  return 0;
}
