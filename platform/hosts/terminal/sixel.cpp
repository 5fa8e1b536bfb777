// Sixel pictures: the DAC as colour registers, each band of six rows one run-
// length coded line of sixels for each colour in it.
#include "hosts/terminal/sixel.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <vector>

namespace {

void appendNumber(std::string& out, unsigned value) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, end);
}

// The percentage for each six-bit level: the one whose rounded and truncated
// 8-bit values both keep the level in their top six bits, the one nearest
// the middle of the level's four values where several do.
constexpr std::array<std::uint8_t, 64> kPercent = [] {
  std::array<std::uint8_t, 64> t{};
  for (int v = 0; v < 64; ++v) {
    int best = -1, bestDistance = 1 << 30;
    for (int p = 0; p <= 100; ++p) {
      const int truncated = p * 255 / 100, rounded = (p * 255 + 50) / 100;
      if (truncated >> 2 != v || rounded >> 2 != v) continue;
      // std::abs is not constexpr before C++23 in every standard library.
      const int offset = 2 * p * 255 - (8 * v + 3) * 100;
      const int distance = offset < 0 ? -offset : offset;
      if (distance < bestDistance) {
        best = p;
        bestDistance = distance;
      }
    }
    t[v] = static_cast<std::uint8_t>(best);
  }
  return t;
}();

// `n` sixels of value `bits` (0..63).
void appendRun(std::string& out, int n, std::uint8_t bits) {
  const char c = static_cast<char>('?' + bits);
  if (n > 3) {
    out += '!';
    appendNumber(out, static_cast<unsigned>(n));
    out += c;
  } else {
    out.append(static_cast<std::size_t>(n), c);
  }
}

}  // namespace

int termSixelPercent(std::uint8_t six) {
  return kPercent[six & 63];
}

void termEncodeSixel(const std::uint8_t* indices, int width, int height,
                     const VgaDacEntry (&dac)[256], const bool (&define)[256], std::string& out) {
  // P1 9: square pixels; P2 1: pixels not drawn keep what is there (there
  // are none); then the raster attributes: 1:1, and the size.
  out += "\x1bP9;1q\"1;1;";
  appendNumber(out, static_cast<unsigned>(width));
  out += ';';
  appendNumber(out, static_cast<unsigned>(height));
  for (int i = 0; i < 256; ++i) {
    if (!define[i]) continue;
    out += '#';
    appendNumber(out, static_cast<unsigned>(i));
    out += ";2;";
    appendNumber(out, static_cast<unsigned>(termSixelPercent(dac[i].red)));
    out += ';';
    appendNumber(out, static_cast<unsigned>(termSixelPercent(dac[i].green)));
    out += ';';
    appendNumber(out, static_cast<unsigned>(termSixelPercent(dac[i].blue)));
  }

  // For each colour of a band, its sixels across; kept zero between bands.
  thread_local std::vector<std::uint8_t> sixels;
  sixels.assign(static_cast<std::size_t>(256) * width, 0);
  int first[256], last[256];
  bool inBand[256] = {};
  std::uint8_t colours[256];
  for (int top = 0; top < height; top += 6) {
    int count = 0;
    const int rows = std::min(6, height - top);
    for (int r = 0; r < rows; ++r) {
      const std::uint8_t* row = indices + static_cast<std::size_t>(top + r) * width;
      const auto bit = static_cast<std::uint8_t>(1 << r);
      for (int x = 0; x < width; ++x) {
        const std::uint8_t c = row[x];
        if (!inBand[c]) {
          inBand[c] = true;
          colours[count++] = c;
          first[c] = x;
          last[c] = x;
        }
        sixels[static_cast<std::size_t>(c) * width + x] |= bit;
        first[c] = std::min(first[c], x);
        last[c] = std::max(last[c], x);
      }
    }
    for (int k = 0; k < count; ++k) {
      const std::uint8_t c = colours[k];
      inBand[c] = false;
      out += '#';
      appendNumber(out, c);
      std::uint8_t* line = &sixels[static_cast<std::size_t>(c) * width];
      if (first[c] > 0) appendRun(out, first[c], 0);
      int x = first[c];
      while (x <= last[c]) {
        const std::uint8_t bits = line[x];
        int end = x + 1;
        while (end <= last[c] && line[end] == bits) ++end;
        appendRun(out, end - x, bits);
        x = end;
      }
      std::memset(line + first[c], 0, static_cast<std::size_t>(last[c] - first[c] + 1));
      if (k + 1 < count) out += '$';  // back to the band's start for the next colour
    }
    if (top + 6 < height) out += '-';  // the next band
  }
  out += "\x1b\\";
}
