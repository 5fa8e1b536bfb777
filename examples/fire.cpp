// Fire: a buffer of heat that rises and cools. Each frame the two rows below
// the screen take fresh random heat (the fuel); every pixel then becomes the
// average of the three pixels under it and the one two rows down, less one.
// Heat so moves up a row a frame, spreads sideways and dies away; the
// palette, black through red and yellow to white, makes it flame.
//
// To change it: kCooling sets how high the flames reach (more cooling, lower
// flames), the fuel line how fierce they are, and buildPalette() the colours
// of each heat from 0 (cold) to 255.
#include <cstdint>
#include <cstring>

#include "frame.h"
#include "gfx/gfx.h"
#include "platform/pc.h"
#include "random.h"

std::uint8_t palette[768];

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kCooling = 1;                 // heat lost a row
std::uint8_t heat[(kHeight + 2) * kWidth];  // the screen, then the two rows of fuel
Random random;

// Four runs of 64 entries: black to red, red to yellow, yellow to white, white.
void buildPalette() {
  for (int i = 0; i < 256; ++i) {
    const int run = i >> 6, step = i & 63;
    std::uint8_t* c = &palette[3 * i];
    c[0] = run == 0 ? step : 63;
    c[1] = run == 0 ? 0 : run == 1 ? step : 63;
    c[2] = run < 2 ? 0 : run == 2 ? step : 63;
  }
}

void burn() {
  // Fuel: each pixel of the two hidden rows hot or cold at random.
  for (int i = kHeight * kWidth; i < (kHeight + 2) * kWidth; ++i)
    heat[i] = (random.next() >> 31) ? 255 : 0;
  // Top row first, so each row reads the rows below as they were last frame.
  for (int y = 0; y < kHeight; ++y) {
    std::uint8_t* row = &heat[y * kWidth];
    const std::uint8_t* below = row + kWidth;
    const std::uint8_t* further = below + kWidth;
    for (int x = 0; x < kWidth; ++x) {
      // The screen's sides wrap, so the flames have no edge.
      const int left = x == 0 ? kWidth - 1 : x - 1, right = x == kWidth - 1 ? 0 : x + 1;
      const int average = (below[left] + below[x] + below[right] + further[x]) >> 2;
      row[x] = static_cast<std::uint8_t>(average > kCooling ? average - kCooling : 0);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  pcStart(argc, argv);
  buildPalette();
  gfxSetMode(0x13);
  gfxExtendMode();
  gfxSetPalette(0, 256, palette);
  do {
    burn();
    std::memcpy(vgaScreen, heat, kWidth * kHeight);
  } while (!frameEndsTheShow());
  gfxSetMode(3);
  return 0;
}
