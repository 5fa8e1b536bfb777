// What the web page must show, computed natively for the browser tests:
//
//   web_reference PICTURE.pcx FRAMES
//     a 32-bit FNV-1a hash of each of the first FRAMES frames of the demo's
//     sweep over PICTURE, one a line, from the plain renderer of the tests;
//   web_reference --convert RGBA WIDTH HEIGHT MONITOR FIT OUT.pcx
//     the test.pcx the converter makes of WIDTH x HEIGHT pixels (the file
//     RGBA holds their red, green, blue and alpha bytes), for the page's
//     module to be held to on the same pixels.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "oracle/reference.h"
#include "picture/picture.h"

namespace {

std::uint32_t fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t hash = 0x811C9DC5u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x01000193u;
  return hash;
}

int usage() {
  std::fprintf(stderr,
               "usage: web_reference PICTURE.pcx FRAMES\n"
               "       web_reference --convert RGBA WIDTH HEIGHT vga|4:3|square cover|contain "
               "OUT.pcx\n");
  return 2;
}

int convert(char** argv) {
  const long width = std::strtol(argv[3], nullptr, 10), height = std::strtol(argv[4], nullptr, 10);
  const std::string monitor = argv[5], fit = argv[6];
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> rgba{std::istreambuf_iterator<char>(in), {}};
  if (width <= 0 || height <= 0 || rgba.size() != static_cast<std::size_t>(4 * width * height) ||
      (monitor != "vga" && monitor != "4:3" && monitor != "square") ||
      (fit != "cover" && fit != "contain"))
    return usage();
  PictureSettings settings;
  settings.monitor = monitor == "vga"   ? Monitor::Vga
                     : monitor == "4:3" ? Monitor::Fill43
                                        : Monitor::Square;
  settings.fit = fit == "cover" ? PictureFit::Cover : PictureFit::Contain;
  ScreenPicture picture;
  pictureFromRgba(rgba.data(), static_cast<int>(width), static_cast<int>(height), settings,
                  picture);
  const std::vector<std::uint8_t> pcx = pictureToPcx(picture);
  std::ofstream out(argv[7], std::ios::binary);
  out.write(reinterpret_cast<const char*>(pcx.data()), static_cast<std::streamsize>(pcx.size()));
  return out.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 8 && std::strcmp(argv[1], "--convert") == 0) return convert(argv);
  const long frames = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
  if (argc != 3 || frames <= 0 || frames > 100000) return usage();
  std::uint8_t pal[768];
  std::uint8_t* picture = gfxLoadPCX(argv[1], nullptr, pal);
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
