// Saves a PCX picture, or one frame of the animation made from it, as a PNG.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "platform/machine/quoted_name.h"
#include "platform/machine/vga.h"
#include "tools/pcxpath.h"
#include "platform/record/png.h"

namespace {

constexpr const char* kUsage =
    "usage: pcxview INPUT.pcx OUTPUT.png [ANGLE SCALE [ZOOM]]\n"
    "Writes the picture as a PNG; with ANGLE (0..255) and SCALE (0..127), the\n"
    "frame the demonstration draws from it at those steps instead, on palette\n"
    "index 0. ZOOM (1..8) enlarges every pixel.\n";

bool number(const char* text, int low, int high, int& value) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (end == text || *end != 0 || v < low || v > high) return false;
  value = static_cast<int>(v);
  return true;
}

// The loader reads any file for a PCX, so a photograph is refused for its
// "bit depth". A PCX starts with 0x0A; another file is named as not one, and as
// what it looks like where its first bytes say.
std::string notAPcx(const char* path) {
  unsigned char head[8] = {};
  std::FILE* f = std::fopen(path, "rb");
  if (!f) return {};
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n == 0 || head[0] == 0x0A) return {};
  struct Magic {
    const char* bytes;
    std::size_t size;
    const char* kind;
  } const kinds[] = {
      {"\xFF\xD8\xFF", 3, "JPEG"},
      {"\x89PNG\r\n\x1A\n", 8, "PNG"},
      {"GIF8", 4, "GIF"},
  };
  for (const Magic& m : kinds)
    if (n >= m.size && std::memcmp(head, m.bytes, m.size) == 0)
      return std::string("not a PCX file (it looks like a ") + m.kind + " picture)";
  return "not a PCX file (a PCX starts with the byte 0x0A)";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  int angle = -1, scale = -1, zoom = 1;
  const bool ok =
      (argc == 3 || argc == 5 || argc == 6) && argv[1][0] != '-' &&
      (argc < 5 || (number(argv[3], 0, 255, angle) && number(argv[4], 0, 127, scale))) &&
      (argc < 6 || number(argv[5], 1, 8, zoom));
  if (!ok) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::uint8_t palette[768];
  std::string why;
  std::uint8_t* picture = pcxLoadPath(argv[1], nullptr, palette, &why);
  if (picture == nullptr) {
    if (const std::string other = notAPcx(argv[1]); !other.empty()) why = other;
    std::fprintf(stderr, "pcxview: cannot load %s: %s\n", quotedName(argv[1]).c_str(), why.c_str());
    return 1;
  }
  std::vector<std::uint8_t> frame(picture, picture + 64000);
  if (angle >= 0) {
    gfxInitTables();
    std::fill(frame.begin(), frame.end(), 0);
    gfxRotateFullScreenImage(picture, frame.data(), static_cast<std::int16_t>(angle),
                             static_cast<std::int16_t>(scale));
  }
  std::free(picture);
  VgaDacEntry dac[256];
  for (int k = 0; k < 256; ++k)  // the loader's palette is in the DAC's six bits already
    dac[k] = {palette[3 * k], palette[3 * k + 1], palette[3 * k + 2]};
  std::string error;
  if (!writeIndexedPng(argv[2], frame.data(), dac, 1.0, error, zoom)) {
    std::fprintf(stderr, "pcxview: cannot write %s\n", error.c_str());
    return 1;
  }
  return 0;
}
