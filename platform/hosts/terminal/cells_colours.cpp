// The terminal's colours: the xterm palette, and the entry of it nearest a
// colour as the eye judges it.
#include <array>
#include <atomic>
#include <cmath>

#include "base/colour.h"
#include "hosts/terminal/cells.h"

namespace {

struct Oklab {
  float l, a, b;
};

// How the 256-colour match weighs a squared distance in Oklab (where 1 spans
// black to white) against one in sRGB values (0..255). Measured on the
// shipped picture in 160 x 50 cells: Oklab alone matches best by eye (mean
// CIEDE2000 7.2) but strays furthest in value (19.8 dB PSNR), RGB alone the
// other way round (8.5, 20.8 dB); this weight gives 7.4 and 20.7 dB, and keeps
// the other pictures measured above 20.5 dB too.
constexpr float kOklabWeight = 6 * 255.0f * 255.0f;

Oklab oklabOf(std::uint32_t colour) {
  const std::array<float, 256>& light = linearOfByte();
  const float r = light[colour >> 16 & 0xFF], g = light[colour >> 8 & 0xFF],
              b = light[colour & 0xFF];
  const float l = std::cbrt(0.4122214708f * r + 0.5363325363f * g + 0.0514459929f * b);
  const float m = std::cbrt(0.2119034982f * r + 0.6806995451f * g + 0.1073969566f * b);
  const float s = std::cbrt(0.0883024619f * r + 0.2817188376f * g + 0.6299787005f * b);
  return {0.2104542553f * l + 0.7936177850f * m - 0.0040720468f * s,
          1.9779984951f * l - 2.4285922050f * m + 0.4505937099f * s,
          0.0259040371f * l + 0.7827717662f * m - 0.8086757660f * s};
}

// The DAC level (0..63) whose colour is nearest an 8-bit value, looked up:
// each mean of a frame asks.
const std::array<std::uint8_t, 256>& dacLevelOf() {
  static const auto table = [] {
    std::array<std::uint8_t, 256> t{};
    for (int x = 0; x < 256; ++x) t[x] = static_cast<std::uint8_t>(dacLevel(static_cast<float>(x)));
    return t;
  }();
  return table;
}

// The xterm colour nearest each colour the DAC can hold (six bits a channel),
// looked up the first time it is asked for and kept: the search looks at all
// 240 colours, and a frame of means holds thousands of colours, most of them
// seen before. Zero is "not looked up yet" (the first sixteen are never the
// answer). Relaxed atomics: two threads that race write the same value.
std::atomic<std::uint8_t> nearestOfDac[1 << 18];

int nearestForDac(int red6, int green6, int blue6) {
  std::atomic<std::uint8_t>& slot = nearestOfDac[red6 << 12 | green6 << 6 | blue6];
  int index = slot.load(std::memory_order_relaxed);
  if (index == 0) {
    index = termNearest256(dacTo8(static_cast<std::uint8_t>(red6)),
                           dacTo8(static_cast<std::uint8_t>(green6)),
                           dacTo8(static_cast<std::uint8_t>(blue6)));
    slot.store(static_cast<std::uint8_t>(index), std::memory_order_relaxed);
  }
  return index;
}

}  // namespace

std::uint32_t termXtermRgb(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return termRgb(grey, grey, grey);
  }
  const int cube = index - 16;
  const auto level = [](int v) { return v ? 55 + 40 * v : 0; };
  return termRgb(level(cube / 36), level(cube / 6 % 6), level(cube % 6));
}

int termNearest256(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  struct Entry {
    Oklab lab;
    int red, green, blue;
  };
  static const auto entries = [] {
    std::array<Entry, 256> t{};
    for (int i = 16; i < 256; ++i) {
      const std::uint32_t c = termXtermRgb(i);
      t[i] = {oklabOf(c), static_cast<int>(c >> 16), static_cast<int>(c >> 8 & 0xFF),
              static_cast<int>(c & 0xFF)};
    }
    return t;
  }();
  const Oklab c = oklabOf(termRgb(red, green, blue));
  int best = 16;
  float bestDistance = 0;
  for (int i = 16; i < 256; ++i) {
    const Entry& e = entries[i];
    const float dl = e.lab.l - c.l, da = e.lab.a - c.a, db = e.lab.b - c.b;
    const float dr = static_cast<float>(e.red - red), dg = static_cast<float>(e.green - green),
                bb = static_cast<float>(e.blue - blue);
    const float distance =
        kOklabWeight * (dl * dl + da * da + db * db) + dr * dr + dg * dg + bb * bb;
    if (i == 16 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

int termNearest256Kept(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  const auto& dacLevel = dacLevelOf();
  return nearestForDac(dacLevel[red], dacLevel[green], dacLevel[blue]);
}

TermColour termBlack(TermColours mode) {
  return mode == TermColours::True ? 0 : static_cast<TermColour>(termNearest256(0, 0, 0));
}
