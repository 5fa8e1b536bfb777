// The per-frame tables that the fast paths share, and the portable path.
#include <algorithm>
#include <bit>
#include <cstring>

#include "gfx/gfx.h"
#include "rotate_paths.h"

namespace {

// A column term u = (x * c) >> 10 moves by 0 or 1 per column in one direction,
// since |c| <= 1024. Multiplied by the sign of its factor it never falls and
// skips no value, and lies in -160..160. counts[v + 160] is the number of
// columns whose signed term is below v, for v in -160..161.
struct TermCounts {
  std::int32_t sign;
  std::int16_t counts[322];
};

void countTermsBelow(const std::int16_t (&term)[320], TermCounts& t) {
  const int first = t.sign * term[0], last = t.sign * term[319];
  std::fill(t.counts, t.counts + first + 161, std::int16_t{0});
  // Walking back, the first column with each value is written last.
  for (int column = 319; column >= 0; --column)
    t.counts[t.sign * term[column] + 160] = static_cast<std::int16_t>(column);
  std::fill(t.counts + last + 161, t.counts + 322, std::int16_t{320});
}

struct Run {
  int begin, end;
};

// The columns whose term lies in lo..hi: one run, since the term is monotonic.
inline Run columnsWithin(const TermCounts& t, int lo, int hi) {
  auto below = [&](int v) -> int { return t.counts[std::clamp(v, -160, 161) + 160]; };
  if (t.sign < 0) return {below(-hi), below(1 - lo)};
  return {below(lo), below(hi + 1)};
}

}  // namespace

void rotateSetUpFrame(RotateFrame& frame, std::int16_t angle, std::int16_t scale) {
  const std::int32_t c = cosTab[255 - angle];
  const std::int32_t s = sinTab[255 - angle];
  const std::int32_t zoom = scaleTab[scale];

  std::int16_t u[320], v[320];
  for (int column = 0; column < 320; ++column) {
    const std::int32_t x = column - 160;
    u[column] = static_cast<std::int16_t>((x * c) >> 10);
    v[column] = static_cast<std::int16_t>((x * s) >> 10);
    frame.colX[column] = u[column] * zoom + kCentreX;
    frame.colY[column] = v[column] * zoom + kCentreY;
  }

  // (t * zoom) >> 10 lies in -159..159 exactly when t * zoom lies in
  // -159 * 1024 .. 160 * 1024 - 1, that is t in xLo..xHi; likewise -99..99.
  // Four divisions per frame, none per pixel.
  const int xLo = -(159 * 1024 / zoom), xHi = (160 * 1024 - 1) / zoom;
  const int yLo = -(99 * 1024 / zoom), yHi = (100 * 1024 - 1) / zoom;

  TermCounts uBelow{c < 0 ? -1 : 1, {}}, vBelow{s < 0 ? -1 : 1, {}};
  countTermsBelow(u, uBelow);
  countTermsBelow(v, vBelow);

  for (int row = 0; row < 200; ++row) {
    const std::int32_t y = row - 100;
    const std::int32_t ys = (y * s) >> 10;
    const std::int32_t yc = (y * c) >> 10;
    frame.rowX[row] = ys * zoom;
    frame.rowY[row] = yc * zoom;
    // Accepted across when u - ys is in xLo..xHi, down when v + yc is in yLo..yHi.
    const Run across = columnsWithin(uBelow, ys + xLo, ys + xHi);
    const Run down = columnsWithin(vBelow, yLo - yc, yHi - yc);
    const int begin = std::max(across.begin, down.begin);
    const int end = std::max(begin, std::min(across.end, down.end));
    frame.runBegin[row] = static_cast<std::int16_t>(begin);
    frame.runEnd[row] = static_cast<std::int16_t>(end);
  }
}

void rotatePortable(const std::uint8_t* image, std::uint8_t* screen, std::int16_t angle,
                    std::int16_t scale) {
  RotateFrame frame;
  rotateSetUpFrame(frame, angle, scale);

  for (int row = 0; row < 200; ++row) {
    const int begin = frame.runBegin[row], end = frame.runEnd[row];
    const std::int32_t rowX = frame.rowX[row], rowY = frame.rowY[row];
    // Offsets first, in a loop the compiler can vectorise; then the byte moves.
    std::int32_t offset[320];
    for (int i = begin; i < end; ++i)
      offset[i] = ((frame.colY[i] + rowY) >> 10) * 320 + ((frame.colX[i] - rowX) >> 10);
    std::uint8_t* out = screen + row * 320;
    int i = begin;
    if constexpr (std::endian::native == std::endian::little) {
      // Four bytes per store: a store per byte costs more than the loads.
      for (; i + 4 <= end; i += 4) {
        const std::uint32_t word =
            std::uint32_t{image[offset[i]]} | std::uint32_t{image[offset[i + 1]]} << 8 |
            std::uint32_t{image[offset[i + 2]]} << 16 | std::uint32_t{image[offset[i + 3]]} << 24;
        std::memcpy(out + i, &word, 4);
      }
    }
    for (; i < end; ++i) out[i] = image[offset[i]];
  }
}
