// Twister: the shipped picture wrapped around a square column that turns and
// twists. Each screen row is a slice of the column, turned by its own angle:
// the column's four corners sit at the centre plus the radius times the sine
// of that angle plus a quarter turn each. Between two corners that run left
// to right lies a face the viewer sees, and it is drawn with 80 columns of
// the picture's row, stretched to the face's width; the four faces take the
// picture's four quarters. The angle of a row is a turn for the frame plus a
// twist that grows with the distance from the middle row and sways in time.
// A face turned away from the light is drawn darker, through a table that
// gives each colour's nearest darker entry in the picture's own palette.
//
// To change it: kRadius is the column's half-width, the multipliers of `t`
// in drawFrame() the speeds of turn and sway, kShades the steps of light.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame.h"
#include "gfx/gfx.h"
#include "load_picture.h"
#include "platform/pc.h"
#include "program_name.h"

std::uint8_t palette[768];

namespace {

constexpr int kRadius = 110;           // the corners' distance from the axis, in pixels
constexpr int kShades = 8;             // light levels, from 1/8 to full
constexpr int kFaceColumns = 320 / 4;  // the picture's columns on one face

std::uint8_t shaded[kShades][256];  // entry k seen at light (level + 1) / kShades

// For every light level, the palette entry whose colour is nearest each
// entry's darkened colour (by the sum of squared differences).
void buildShades() {
  for (int level = 0; level < kShades; ++level)
    for (int k = 0; k < 256; ++k) {
      int want[3], best = 0, bestDistance = 1 << 30;
      for (int c = 0; c < 3; ++c) want[c] = palette[3 * k + c] * (level + 1) / kShades;
      for (int e = 0; e < 256; ++e) {
        int distance = 0;
        for (int c = 0; c < 3; ++c) {
          const int d = palette[3 * e + c] - want[c];
          distance += d * d;
        }
        if (distance < bestDistance) bestDistance = distance, best = e;
      }
      shaded[level][k] = static_cast<std::uint8_t>(best);
    }
}

void drawRow(const std::uint8_t* picture, std::uint8_t* out, int y, int angle) {
  std::memset(out, 0, 320);  // the background: entry 0
  int corner[5];
  for (int k = 0; k <= 4; ++k) corner[k] = 160 + ((kRadius * sinTab[(angle + 64 * k) & 255]) >> 10);
  const std::uint8_t* row = picture + yTab[y];
  for (int face = 0; face < 4; ++face) {
    const int left = corner[face], width = corner[face + 1] - left;
    if (width <= 0) continue;  // turned away
    // The face's light: its width against the widest a face can be (the
    // diagonal, 1.41 radii), so that a face seen square on is lit in full.
    int level = width * kShades * 2 / (kRadius * 3);
    if (level >= kShades) level = kShades - 1;
    const std::uint8_t* light = shaded[level];
    // Across the face, the picture's column in 16.16 fixed point.
    const std::int32_t step = (kFaceColumns << 16) / width;
    std::int32_t u = (face * kFaceColumns) << 16;
    for (int x = left; x < left + width; ++x, u += step) out[x] = light[row[u >> 16]];
  }
}

void drawFrame(const std::uint8_t* picture, int t) {
  // The twist sways: the top and bottom rows turn up to 100 steps (four
  // tenths of a turn) either way from the middle one.
  const int sway = sinTab[(t * 2) & 255];  // -1023..1023
  for (int y = 0; y < 200; ++y) {
    const int angle = t * 3 + (((y - 100) * sway) >> 10);
    drawRow(picture, vgaScreen + yTab[y], y, angle);
  }
}

}  // namespace

int main(int argc, char** argv) {
  pcStart(argc, argv);
  gfxInitTables();
  gfxSetMode(0x13);
  gfxExtendMode();
  std::uint8_t* picture =
      loadPictureOrSay(programName(argv[0]), nullptr, palette);  // a new screen image
  if (!picture) return 1;
  buildShades();
  gfxSetPalette(0, 256, palette);
  for (int t = 0;; ++t) {
    drawFrame(picture, t);
    if (frameEndsTheShow()) break;
  }
  gfxSetMode(3);
  std::free(picture);
  return 0;
}
