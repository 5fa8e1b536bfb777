// One recorded frame written to standard output as the terminal host sends
// it in a terminal that shows pixels: kitty's graphics (an indexed PNG),
// sixel (every register defined) or an iTerm2 image, SCALE times its size.
// A whole process, for timing beside other viewers that are whole processes
// (bench/terminal-pictures.sh).
//
// usage: terminal_picture kitty|sixel|iterm SCALE FRAME.png
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hosts/terminal/iterm.h"
#include "hosts/terminal/kitty.h"
#include "hosts/terminal/scale.h"
#include "hosts/terminal/sixel.h"
#include "record/png.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: terminal_picture kitty|sixel|iterm SCALE FRAME.png\n");
    return 2;
  }
  const std::string kind = argv[1];
  const int scale = std::atoi(argv[2]);
  std::vector<std::uint8_t> pixels(kVgaScreenBytes);
  VgaDacEntry dac[256];
  std::string error;
  if (scale < 1 || scale > 8 || !readIndexedPng(argv[3], pixels.data(), dac, error)) {
    std::fprintf(stderr, "terminal_picture: %s\n", error.empty() ? "bad scale" : error.c_str());
    return 2;
  }
  const TermImageLayout layout{scale, kVgaWidth * scale, kVgaHeight * scale};
  std::vector<std::uint8_t> scaled;
  termScaleImage(pixels.data(), layout, scaled);
  std::string out;
  bool ok = true;
  if (kind == "kitty") {
    ok = termEncodeKitty(scaled.data(), layout.width, layout.height, dac, TermKittyFormat::Png,
                         kTermKittyImage, out);
  } else if (kind == "iterm") {
    ok = termEncodeIterm(scaled.data(), layout.width, layout.height, dac, out);
  } else if (kind == "sixel") {
    bool all[256];
    std::fill(std::begin(all), std::end(all), true);
    termEncodeSixel(scaled.data(), layout.width, layout.height, dac, all, out);
  } else {
    std::fprintf(stderr, "terminal_picture: kitty, sixel or iterm, not %s\n", kind.c_str());
    return 2;
  }
  if (!ok) {
    std::fprintf(stderr, "terminal_picture: this build has no zlib\n");
    return 1;
  }
  for (std::size_t sent = 0; sent < out.size();) {
    const ssize_t n = write(STDOUT_FILENO, out.data() + sent, out.size() - sent);
    if (n <= 0) return 1;
    sent += static_cast<std::size_t>(n);
  }
  return 0;
}
