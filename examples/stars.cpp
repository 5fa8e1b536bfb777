// Starfield: points in space flying at the viewer. Each star has a place x, y
// and a depth z; a frame brings every star nearer, and shows it where the
// perspective puts it: x / z and y / z, scaled, from the screen's centre.
// A star that passes the viewer starts again far away at a new random place.
// The near ones are brighter, from a grey ramp in the palette.
//
// Two tricks of the trade: the division by z is a multiplication by a table
// of 1 / z, made once, and a frame does not clear the screen but only the
// pixels the stars lit the frame before.
//
// To change it: kStars for how many, kSpeed for how fast, kFocal for how wide
// the view (a larger value, a narrower view).
#include <cstdint>
#include <cstring>

#include "frame.h"
#include "gfx/gfx.h"
#include "platform/pc.h"
#include "random.h"

std::uint8_t palette[768];

namespace {

constexpr int kStars = 600;
constexpr int kFar = 1024, kNear = 16;  // depths at which stars start and end
constexpr int kSpeed = 6;               // depth a frame
constexpr int kFocal = 128;             // a star at depth kFocal shows at its x and y
constexpr int kSpace = 1024;            // stars start at x and y from -kSpace to kSpace - 1

struct Star {
  std::int32_t x, y, z;
  int shownAt;  // the pixel it lit last frame, or -1
};

Star stars[kStars];
std::int32_t perDepth[kFar + 1];  // kFocal / z in 16.16 fixed point
std::uint8_t shade[kFar + 1];     // palette entry of a star at depth z: brighter when near
Random random;

// A new random place across the view; the caller sets the depth.
void scatter(Star& s) {
  s.x = random.below(2 * kSpace) - kSpace;
  s.y = random.below(2 * kSpace) - kSpace;
}

void buildTables() {
  // Integer division once, here, so that a frame needs none. The largest
  // product in a frame, kSpace times perDepth[kNear], stays within 31 bits.
  for (int z = 1; z <= kFar; ++z) {
    perDepth[z] = (kFocal << 16) / z;
    shade[z] = static_cast<std::uint8_t>(255 - (z - 1) * 224 / kFar);
  }
  // A grey ramp with a touch of blue, entry 0 black: entry i at i / 4 of
  // full strength, its blue a sixteenth more.
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = palette[3 * i + 1] = static_cast<std::uint8_t>(i >> 2);
    const int blue = (i >> 2) + (i >> 4);
    palette[3 * i + 2] = static_cast<std::uint8_t>(blue < 63 ? blue : 63);
  }
  for (Star& s : stars) {  // spread over every depth, so the first frame is full
    scatter(s);
    s.z = kNear + random.below(kFar - kNear);
    s.shownAt = -1;
  }
}

void drawFrame() {
  for (Star& s : stars) {
    if (s.shownAt >= 0) vgaScreen[s.shownAt] = 0;  // last frame's pixel goes dark
    s.z -= kSpeed;
    if (s.z < kNear) {  // past the viewer: again, far away
      scatter(s);
      s.z = kFar;
    }
    const int sx = 160 + ((s.x * perDepth[s.z]) >> 16);
    const int sy = 100 + ((s.y * perDepth[s.z]) >> 16);
    s.shownAt = sx >= 0 && sx < 320 && sy >= 0 && sy < 200 ? sy * 320 + sx : -1;
  }
  // Lit after all are moved, so that a star's clearing never puts out another
  // that moved onto the same pixel.
  for (const Star& s : stars)
    if (s.shownAt >= 0) vgaScreen[s.shownAt] = shade[s.z];
}

}  // namespace

int main(int argc, char** argv) {
  pcStart(argc, argv);
  buildTables();
  gfxSetMode(0x13);  // the screen starts black
  gfxExtendMode();
  gfxSetPalette(0, 256, palette);
  do drawFrame();
  while (!frameEndsTheShow());
  gfxSetMode(3);
  return 0;
}
