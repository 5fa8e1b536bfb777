// The smallest program shaped like the demonstration: power-on, mode 0x13,
// a palette and a picture of its own, frames until a key, text mode. The
// machine speaks of it by its own name (outside_program: its messages, its
// window's title, F12's files, --help and --version), not the demonstration's.
#include <gfx/gfx.h>
#include <platform/pc.h>

#include <cstring>

std::uint8_t palette[768];

int main(int argc, char** argv) {
  pcStart(argc, argv);
  gfxSetMode(0x13);
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = static_cast<std::uint8_t>(i >> 2);
    palette[3 * i + 1] = 0;
    palette[3 * i + 2] = static_cast<std::uint8_t>(63 - (i >> 2));
  }
  gfxSetPalette(0, 256, palette);
  for (int frame = 0; !kbhit(); ++frame)
    for (int y = 0; y < 200; ++y)
      std::memset(vgaScreen + y * 320, (y + frame) & 0xFF, 320);
  getch();
  gfxSetMode(3);
  return 0;
}
