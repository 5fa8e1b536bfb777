// Draws the picture the demonstration shows and writes it as test.pcx.
//
// Integer arithmetic only, so that every machine writes the same bytes.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "base/pcxwrite.h"
#include "base/tool_messages.h"

namespace {

constexpr int kWidth = 320, kHeight = 200;
constexpr int kCentreX = 160, kCentreY = 100;

struct Rgb {
  int r, g, b;  // DAC intensities, 0..63
};

std::array<std::uint8_t, 768> colours{};
std::vector<std::uint8_t> image(kWidth* kHeight);
int nextEntry = 0;

int addColour(Rgb c) {
  const int entry = nextEntry++;
  colours[3 * entry] = static_cast<std::uint8_t>(c.r);
  colours[3 * entry + 1] = static_cast<std::uint8_t>(c.g);
  colours[3 * entry + 2] = static_cast<std::uint8_t>(c.b);
  return entry;
}

// `count` entries from `from` to `to`; returns the first.
int addRamp(Rgb from, Rgb to, int count) {
  const int first = nextEntry;
  for (int k = 0; k < count; ++k) {
    addColour({from.r + (to.r - from.r) * k / (count - 1),
               from.g + (to.g - from.g) * k / (count - 1),
               from.b + (to.b - from.b) * k / (count - 1)});
  }
  return first;
}

// Several ramps joined end to end, `count` entries in all.
int addGradient(const std::vector<Rgb>& stops, int count) {
  const int first = nextEntry;
  const int spans = static_cast<int>(stops.size()) - 1;
  for (int k = 0; k < count; ++k) {
    const int pos = k * spans * 256 / (count - 1);  // 8 fractional bits along the stops
    const int span = pos / 256 < spans ? pos / 256 : spans - 1;
    const int f = pos - span * 256;
    const Rgb a = stops[span], b = stops[span + 1];
    addColour(
        {a.r + (b.r - a.r) * f / 256, a.g + (b.g - a.g) * f / 256, a.b + (b.b - a.b) * f / 256});
  }
  return first;
}

void put(int x, int y, int entry) {
  if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) {
    image[y * kWidth + x] = static_cast<std::uint8_t>(entry);
  }
}

// 4 x 4 ordered dither: a gradient position in 1/16 steps becomes an entry offset.
int dithered(int x, int y, int sixteenths) {
  static constexpr int kBayer[4][4] = {
      {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return sixteenths / 16 + ((sixteenths % 16) > kBayer[y & 3][x & 3] ? 1 : 0);
}

// Distance squared from a point.
int dist2(int x, int y, int cx, int cy) {
  return (x - cx) * (x - cx) + (y - cy) * (y - cy);
}

// A position around a point, 0..255, growing clockwise from the right: it
// follows the true angle closely enough for a colour wheel, without a
// floating-point library that might round differently elsewhere.
int turn256(int dx, int dy) {
  const int ax = std::abs(dx), ay = std::abs(dy);
  if (ax == 0 && ay == 0) return 0;
  const int inOctant = ax >= ay ? 32 * ay / ax : 64 - 32 * ax / ay;  // 0..64 over a quarter
  if (dx >= 0 && dy >= 0) return inOctant;
  if (dx < 0 && dy >= 0) return 128 - inOctant;
  if (dx < 0) return 128 + inOctant;
  return (256 - inOctant) & 255;
}

// Bold capitals on a 5 x 7 grid.
const std::array<const char*, 7>& glyph(char c) {
  static const std::array<const char*, 7> kT = {"#####", "..#..", "..#..", "..#..",
                                                "..#..", "..#..", "..#.."};
  static const std::array<const char*, 7> kO = {".###.", "#...#", "#...#", "#...#",
                                                "#...#", "#...#", ".###."};
  static const std::array<const char*, 7> kP = {"####.", "#...#", "#...#", "####.",
                                                "#....", "#....", "#...."};
  return c == 'T' ? kT : c == 'O' ? kO : kP;
}

void drawText(const char* text, int left, int top, int cell, int face, int shadow) {
  for (int pass = 0; pass < 2; ++pass) {
    const int offset = pass == 0 ? 2 : 0;
    const int entry = pass == 0 ? shadow : face;
    for (int k = 0; text[k] != 0; ++k) {
      const auto& rows = glyph(text[k]);
      for (int gy = 0; gy < 7; ++gy) {
        for (int gx = 0; gx < 5; ++gx) {
          if (rows[gy][gx] != '#') continue;
          for (int py = 0; py < cell; ++py) {
            for (int px = 0; px < cell; ++px) {
              put(left + k * 6 * cell + gx * cell + px + offset, top + gy * cell + py + offset,
                  entry);
            }
          }
        }
      }
    }
  }
}

// The height of the far mountain ridge at column x: straight slopes between peaks.
int ridgeAt(int x) {
  static constexpr int kPoints[][2] = {{-10, 118}, {30, 92},   {62, 104}, {105, 58},  {140, 90},
                                       {178, 66},  {215, 100}, {250, 74}, {290, 108}, {330, 96}};
  for (std::size_t k = 0; k + 1 < std::size(kPoints); ++k) {
    const int x0 = kPoints[k][0], y0 = kPoints[k][1], x1 = kPoints[k + 1][0],
              y1 = kPoints[k + 1][1];
    if (x >= x0 && x <= x1) return y0 + (y1 - y0) * (x - x0) / (x1 - x0);
  }
  return 110;
}

// The nearest peak above column x, for the snow caps.
int peakAbove(int x) {
  static constexpr int kPeaks[][2] = {{30, 92}, {105, 58}, {178, 66}, {250, 74}};
  int best = 200;
  for (const auto& p : kPeaks) {
    if (std::abs(x - p[0]) < 30) best = p[1];
  }
  return best;
}

// Rolling near hills: a parabola per hump.
int hillAt(int x) {
  const int hump = ((x + 40) % 120) - 60;  // -60..59
  return 150 - (3600 - hump * hump) / 240 - (x / 120 == 1 ? 4 : 0);
}

void draw() {
  // Entry 0 fills every pixel the picture does not cover: the deep blue-black
  // of the night sky above the gradient, so the turned picture floats in it.
  addColour({2, 3, 9});
  // The 6 x 4 pixels at the very centre, which the first frame enlarges 64 times.
  static constexpr Rgb kCentre[24] = {
      {63, 0, 0},   {63, 32, 0},  {63, 63, 0},  {24, 63, 0},  {0, 48, 0},   {0, 48, 40},
      {0, 63, 63},  {16, 40, 63}, {0, 0, 63},   {32, 0, 56},  {63, 0, 63},  {63, 40, 48},
      {63, 63, 63}, {44, 44, 44}, {26, 26, 26}, {10, 10, 10}, {40, 24, 8},  {36, 36, 0},
      {0, 0, 30},   {40, 0, 12},  {0, 24, 12},  {63, 52, 30}, {36, 63, 44}, {56, 30, 63},
  };
  int centre[24];
  for (int k = 0; k < 24; ++k) centre[k] = addColour(kCentre[k]);

  constexpr int kSkySteps = 56, kSunSteps = 16, kFarSteps = 24, kSnowSteps = 6;
  constexpr int kHillSteps = 20, kGroundSteps = 32, kWheelSteps = 48, kCrownSteps = 12;
  const int sky = addGradient({{4, 6, 22}, {10, 22, 48}, {34, 42, 58}, {62, 44, 32}}, kSkySteps);
  const int sun = addRamp({63, 63, 52}, {63, 34, 6}, kSunSteps);
  const int far = addGradient({{30, 26, 46}, {18, 16, 34}, {10, 10, 22}}, kFarSteps);
  const int snow = addRamp({63, 63, 63}, {44, 46, 56}, kSnowSteps);
  const int hill = addRamp({14, 36, 18}, {6, 20, 12}, kHillSteps);
  const int ground = addGradient({{34, 52, 14}, {18, 40, 10}, {6, 20, 6}}, kGroundSteps);
  const int wheel = nextEntry;
  for (int k = 0; k < kWheelSteps; ++k) {
    // Hue around the colour circle: six ramps of eight between the primaries and secondaries.
    static constexpr Rgb kHue[7] = {{63, 0, 0}, {63, 63, 0}, {0, 63, 0}, {0, 63, 63},
                                    {0, 0, 63}, {63, 0, 63}, {63, 0, 0}};
    const Rgb a = kHue[k / 8], b = kHue[k / 8 + 1];
    const int f = k % 8;
    addColour({a.r + (b.r - a.r) * f / 8, a.g + (b.g - a.g) * f / 8, a.b + (b.b - a.b) * f / 8});
  }
  const int trunk = addRamp({30, 18, 8}, {16, 9, 4}, 4);
  const int crown = addRamp({12, 44, 20}, {2, 16, 8}, kCrownSteps);
  const int ink = addColour({4, 4, 6});
  const int white = addColour({62, 62, 60});
  const int shadow = addColour({8, 10, 24});
  const int frame = addColour({52, 40, 12});
  const int frameDark = addColour({26, 18, 4});
  const int checkLight = addColour({58, 58, 50});

  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int entry;
      const int ridge = ridgeAt(x), hills = hillAt(x);
      if (y < ridge && y < 140) {
        entry = sky + dithered(x, y, std::min(y, 119) * (kSkySteps - 1) * 16 / 119);
        const int d2 = dist2(x, y, 62, 44);
        if (d2 < 24 * 24) {
          entry = sun + d2 * kSunSteps / (24 * 24);
        }
      } else if (y < hills) {
        entry = far + dithered(x, y, (y - ridge) * (kFarSteps - 1) * 16 / (150 - ridge + 1));
        if (y < peakAbove(x) + 14 && y < 100) entry = snow + (y - peakAbove(x)) * kSnowSteps / 15;
      } else {
        const int depth = y - hills;
        const int gy = std::max(0, y - 130);
        entry = (depth < 4 ? hill : ground) +
                (depth < 4 ? depth * (kHillSteps - 1) / 4
                           : dithered(x, y, gy * (kGroundSteps - 1) * 16 / 70));
      }
      image[y * kWidth + x] = static_cast<std::uint8_t>(entry);
    }
  }

  // A pine on the right: the crown narrows upward, so up is plain at a glance.
  for (int y = 112; y < 182; ++y) {
    for (int x = 262; x < 276; ++x) put(x, y, trunk + (x - 262) * 4 / 14);
  }
  for (int tier = 0; tier < 3; ++tier) {
    const int top = 34 + tier * 26, bottom = top + 56;
    for (int y = top; y < bottom; ++y) {
      const int half = (y - top) * (26 + tier * 6) / 56;
      for (int x = 269 - half; x <= 269 + half; ++x) {
        put(x, y, crown + (x - (269 - half)) * (kCrownSteps - 1) / (2 * half + 1));
      }
    }
  }

  drawText("TOP", 124, 8, 4, white, shadow);

  // The badge at the centre: a colour wheel ring in a dark rim, a fine
  // checkered ring inside it, and the 6 x 4 colours in the middle.
  for (int y = kCentreY - 34; y <= kCentreY + 34; ++y) {
    for (int x = kCentreX - 34; x <= kCentreX + 34; ++x) {
      const int d2 =
          dist2(2 * x + 1, 2 * y + 1, 2 * kCentreX, 2 * kCentreY);  // about (159.5, 99.5)
      if (d2 > 4 * 33 * 33) continue;
      int entry;
      if (d2 > 4 * 30 * 30) {
        entry = ink;
      } else if (d2 > 4 * 14 * 14) {
        entry =
            wheel + turn256(2 * x + 1 - 2 * kCentreX, 2 * y + 1 - 2 * kCentreY) * kWheelSteps / 256;
      } else if (d2 > 4 * 12 * 12) {
        entry = ink;
      } else {
        entry = ((x + y) & 1) ? checkLight : ink;
      }
      put(x, y, entry);
    }
  }
  for (int y = 96; y <= 103; ++y) {
    for (int x = 155; x <= 164; ++x) put(x, y, ink);
  }
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 6; ++col) put(157 + col, 98 + row, centre[row * 6 + col]);
  }

  // A gilt frame, so that the edge of the picture shows against entry 0.
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int edge = std::min(std::min(x, kWidth - 1 - x), std::min(y, kHeight - 1 - y));
      if (edge < 3) put(x, y, edge == 1 ? frame : frameDark);
    }
  }
}

int distinctColours() {
  std::set<std::tuple<int, int, int>> seen;
  for (int k = 0; k < nextEntry; ++k)
    seen.insert({colours[3 * k], colours[3 * k + 1], colours[3 * k + 2]});
  return static_cast<int>(seen.size());
}

constexpr const char* kProgram = "make_test_pcx";

constexpr const char* kUsage =
    "usage: make_test_pcx [--] OUTPUT.pcx\n"
    "\n"
    "Draws the demonstration's picture and writes it to OUTPUT as a 320 x 200,\n"
    "256-colour PCX file (the repository keeps it as test.pcx). OUTPUT must end\n"
    "in .pcx (in any case); OUTPUT - writes standard output.\n"
    "\n"
    "  --help           this text\n"
    "  --version        the version\n"
    "  --               what follows is a file name, even when it starts with -\n";

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> operands;
  int status = 0;
  if (!toolOperands(kProgram, argc, argv, kUsage, ROTOZOOM_VERSION, 1, operands, status))
    return status;
  if (operands.empty()) return toolUsageError(kProgram, "an output is needed");
  const std::string& output = operands[0];
  if (const std::string refusal = toolOutputRefusal(output, ".pcx"); !refusal.empty())
    return toolUsageError(kProgram, refusal);
  draw();
  if (distinctColours() < 200) {
    std::fprintf(stderr, "make_test_pcx: only %d distinct colours\n", distinctColours());
    return 1;
  }
  return toolWritePcx(kProgram, output, pcxEncode(image.data(), colours.data()));
}
