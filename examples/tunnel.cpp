// Tunnel: the shipped picture rolled into a tube that the viewer flies down.
// Two tables, made once, hold for every pixel its direction from the centre
// (around the tube) and its depth (1 / distance: far away at the centre).
// A frame is then one lookup a pixel: the picture at column "direction +
// turn" and row "depth + travel", so the walls spin and stream past.
//
// To change it: kDepthScale sets how long the picture's rows stretch along
// the tube, kFar how deep it goes before its end, in the picture's colour 0, and the
// multipliers of `t` in drawFrame() the speeds of spin and travel.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "frame.h"
#include "gfx/gfx.h"
#include "load_picture.h"
#include "platform/pc.h"
#include "program_name.h"

std::uint8_t palette[768];

namespace {

constexpr double kDepthScale = 4096.0;  // depth of a pixel at distance r: kDepthScale / r
constexpr int kFar = 320;               // deeper than this is the tube's end, colour 0

std::uint8_t direction[64000];  // 256 steps a turn, as the routine set's sine table
std::uint16_t depth[64000];
int pictureRow[256], pictureColumn[256];  // a table step to the picture's row and column

// The direction of (dx, dy) as a step of sinTab and cosTab: the step whose
// unit vector lies closest, found by the largest dot product. Integers only,
// so it is the same everywhere, where an arctangent's last bit may not be.
int directionOf(int dx, int dy) {
  int best = 0;
  std::int32_t bestDot = INT32_MIN;
  for (int a = 0; a < 256; ++a) {
    const std::int32_t dot = dx * cosTab[a] + dy * sinTab[a];
    if (dot > bestDot) bestDot = dot, best = a;
  }
  return best;
}

void buildTables() {
  gfxInitTables();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int dx = x - 160, dy = y - 100, p = y * 320 + x;
      direction[p] = static_cast<std::uint8_t>(directionOf(dx, dy));
      // A square root and a division, both correctly rounded everywhere.
      const double r = std::sqrt(dx * dx + dy * dy);
      depth[p] = static_cast<std::uint16_t>(r < kDepthScale / kFar ? kFar : kDepthScale / r);
    }
  // Around the tube: the picture's 320 columns once; along it, its 200 rows.
  for (int i = 0; i < 256; ++i) {
    pictureColumn[i] = i * 320 / 256;
    pictureRow[i] = yTab[i * 200 / 256];
  }
}

void drawFrame(const std::uint8_t* picture, int t) {
  const int turn = t, travel = t * 3;
  for (int p = 0; p < 64000; ++p) {
    const int d = depth[p];
    vgaScreen[p] =
        d >= kFar
            ? 0
            : picture[pictureRow[(d + travel) & 255] + pictureColumn[(direction[p] + turn) & 255]];
  }
}

}  // namespace

int main(int argc, char** argv) {
  pcStart(argc, argv);
  buildTables();
  gfxSetMode(0x13);
  gfxExtendMode();
  std::uint8_t* picture =
      loadPictureOrSay(programName(argv[0]), nullptr, palette);  // a new screen image
  if (!picture) return 1;
  gfxSetPalette(0, 256, palette);
  for (int t = 0;; ++t) {
    drawFrame(picture, t);
    if (frameEndsTheShow()) break;
  }
  gfxSetMode(3);
  std::free(picture);
  return 0;
}
