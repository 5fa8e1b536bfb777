// The mode routines and the screen: the BIOS mode set, the 480-line sync,
// and vgaScreen, the program's name for video memory.
#include "gfx/gfx.h"
#include "platform/pc.h"

std::uint8_t* const vgaScreen = pcVideoMemory;

void gfxSetMode(std::int16_t mode) {
  int10h(static_cast<std::uint16_t>(mode));
}

// Bit 7 (vertical sync polarity) goes from positive to negative: with the
// horizontal polarity already negative, that is the 480-line code. No CRT
// register changes, so the adapter still sends mode 0x13's 400 lines.
void gfxExtendMode() {
  outportb(0x3C2, 0xE3);
}
