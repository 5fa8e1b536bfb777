// Plasma: four sine waves added up at every pixel, the sum a palette index,
// and a palette that turns. Two waves run across and down the screen, one
// along the diagonal and one out from the centre in rings; each frame moves
// them a few steps along their tables, and gfxCycleLeft turns the colours one
// entry on, so the picture flows even where the waves stand still.
//
// To change it: the multipliers of x and y set how many crests cross the
// screen, the multipliers of `t` how fast each wave travels, and
// buildPalette() the colours (any 256 entries that wrap smoothly from the last
// to the first).
#include <cmath>
#include <cstdint>

#include "frame.h"
#include "gfx/gfx.h"
#include "platform/pc.h"

std::uint8_t palette[768];

namespace {

std::uint8_t wave[256];    // one turn of a sine, 0..255, from the routine set's sinTab
std::uint8_t ring[64000];  // each pixel's distance from the centre, two steps a pixel

void buildTables() {
  gfxInitTables();
  // sinTab holds sin times 1024 (-1023..1023): shifted up and by 3, 0..255.
  for (int i = 0; i < 256; ++i) wave[i] = static_cast<std::uint8_t>((sinTab[i] + 1024) >> 3);
  // The only floating point: a square root per pixel, once. It is correctly
  // rounded everywhere, so the table is the same on every machine.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int dx = x - 160, dy = y - 100;
      ring[y * 320 + x] =
          static_cast<std::uint8_t>(static_cast<int>(std::sqrt(dx * dx + dy * dy) * 2));
    }
}

// Red, green and blue each a sine a third of a turn apart: a rainbow that
// closes on itself, so that turning it shows no seam.
void buildPalette() {
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = wave[i] >> 2;  // six bits for the DAC
    palette[3 * i + 1] = wave[(i + 85) & 255] >> 2;
    palette[3 * i + 2] = wave[(i + 170) & 255] >> 2;
  }
}

void drawFrame(int t) {
  // The two straight waves depend on x alone or y alone: 520 table reads a
  // frame instead of 128000.
  std::uint8_t across[320], down[200];
  for (int x = 0; x < 320; ++x) across[x] = wave[(x * 2 + t * 3) & 255];
  for (int y = 0; y < 200; ++y) down[y] = wave[(y * 3 - t * 2) & 255];
  std::uint8_t* out = vgaScreen;
  const std::uint8_t* rings = ring;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int sum =
          across[x] + down[y] + wave[(x + y + t) & 255] + wave[(*rings++ - t * 4) & 255];
      *out++ = static_cast<std::uint8_t>(sum >> 2);  // four waves of 0..255: 0..255
    }
}

}  // namespace

int main(int argc, char** argv) {
  pcStart(argc, argv);
  buildTables();
  buildPalette();
  gfxSetMode(0x13);
  gfxExtendMode();
  for (int t = 0;; ++t) {
    drawFrame(t);
    gfxCycleLeft(0, 255, palette);  // every colour one entry down; shows all 256
    if (frameEndsTheShow()) break;
  }
  gfxSetMode(3);
  return 0;
}
