/*
 * Shows the picture until a key is pressed, then turns and zooms it until another. Each frame is
 * drawn off screen from tables filled beforehand, then copied to the framebuffer in one piece.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame.h"
#include "gfx/gfx.h"
#include "platform/pc.h"

std::uint8_t palette[768];

int main(int argc, char** argv) {
  pcStart(argc, argv);

  std::int16_t angle = 0, aDir = 1, scale = 0, sDir = 1;

  auto* screen = static_cast<std::uint8_t*>(std::malloc(kFrameBytes));
  if (!screen) {
    std::printf("Error allocating screen memory.\n");
    return 1;  // a failure, whatever the display still shows
  }
  std::memset(screen, 0, kFrameBytes);

  gfxInitTables();
  gfxSetMode(0x13);
  gfxExtendMode();

  std::uint8_t* scrImage = gfxLoadPCX("test.pcx", nullptr, palette);
  if (!scrImage) {
    const char* reason = gfxGetPCXError();
    gfxSetMode(3);
    std::free(screen);
    if (reason)
      std::fprintf(stderr, "rotozoom: cannot load \"test.pcx\": %s\n", reason);
    else
      std::fprintf(stderr, "rotozoom: cannot load \"test.pcx\"\n");
    return 1;
  }
  gfxSetPalette(0, 256, palette);
  std::memcpy(vgaScreen, scrImage, kFrameBytes);

  getch();
  std::memset(vgaScreen, 0, kFrameBytes);

  while (!kbhit()) {
    gfxRotateFullScreenImage(scrImage, screen, angle, scale);
    frameCopy(vgaScreen, screen);
    // The renderer skips pixels whose source lies outside the picture, so an uncleared buffer
    // would show the previous frame there.
    frameClear(screen);

    // Both indices bounce within their tables, angle in 0..255 and scale in 0..127: at 255 aDir
    // becomes -1, so 254 follows.
    angle += aDir;
    if (angle >= 255)
      aDir = -1;
    else if (angle < 1)
      aDir = 1;
    scale += sDir;
    if (scale >= 127)
      sDir = -1;
    else if (scale < 1)
      sDir = 1;
  }

  // Takes the key that kbhit only reported.
  getch();
  gfxSetMode(3);
  std::free(scrImage);
  std::free(screen);
  return 0;
}
