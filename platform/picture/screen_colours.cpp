// The screen's colours: a picture of few colours keeps them, any other is
// reduced to 256 and dithered (colours/).
#include "screen_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "colours/quantise.h"
#include "machine/vga.h"

namespace {

constexpr int kWidth = kVgaWidth;

std::uint8_t sixBits(std::uint32_t eight) {
  return static_cast<std::uint8_t>((eight * 63 + 127) / 255);
}

}  // namespace

// The picture's colours other than black, in order of first appearance, when
// there are at most 255 of them (entry 0 is black); false otherwise.
bool pictureFewColours(const PicturePixels& src, std::vector<std::uint32_t>& colours) {
  constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  std::array<std::uint32_t, 1024> slots;
  slots.fill(kEmpty);
  colours.clear();
  std::uint32_t last = 0;  // runs of one colour are common: skip them cheaply
  for (int y = 0; y < src.height; ++y)
    for (int x = 0; x < src.width; ++x) {
      const std::uint32_t c = pictureColourAt(src, x, y);
      if (c == last) continue;
      last = c;
      if (c == 0) continue;  // black is entry 0, never one of the 255
      std::size_t h = (c * 2654435761u) >> 22;
      while (slots[h] != kEmpty && slots[h] != c) h = (h + 1) & 1023;
      if (slots[h] == c) continue;
      slots[h] = c;
      colours.push_back(c);
      if (colours.size() > 255) return false;
    }
  return true;
}

// Whether the DAC shows each of the colours as a colour of its own. Where
// two fall on one, the picture has steps finer than the screen's, a
// gradient most often, and kept undithered it shows bands four times as wide
// as its own: such a picture is reduced as any other.
bool pictureDistinctOnTheDac(const std::vector<std::uint32_t>& colours) {
  std::vector<std::uint32_t> shown;
  for (const std::uint32_t c : colours)
    shown.push_back(std::uint32_t{sixBits(c >> 16)} << 12 | sixBits(c >> 8 & 0xFF) << 6 |
                    sixBits(c & 0xFF));
  std::sort(shown.begin(), shown.end());
  return std::adjacent_find(shown.begin(), shown.end()) == shown.end();
}

// A picture of few colours keeps them: each pixel takes the colour of the
// picture pixel nearest its centre.
void pictureKeepColours(const PicturePixels& src, const PicturePlacement& p,
                        const std::vector<std::uint32_t>& colours, ScreenPicture& out) {
  std::fill(out.pixels.begin(), out.pixels.end(), 0);
  std::fill(std::begin(out.palette), std::end(out.palette), 0);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    out.palette[3 * (k + 1)] = sixBits(colours[k] >> 16);
    out.palette[3 * (k + 1) + 1] = sixBits(colours[k] >> 8 & 0xFF);
    out.palette[3 * (k + 1) + 2] = sixBits(colours[k] & 0xFF);
  }
  std::vector<int> columns(p.dw);
  for (int x = 0; x < p.dw; ++x)
    columns[x] =
        std::clamp(static_cast<int>(std::floor(p.sx + (x + 0.5) * p.sw / p.dw)), 0, src.width - 1);
  for (int y = 0; y < p.dh; ++y) {
    const int row =
        std::clamp(static_cast<int>(std::floor(p.sy + (y + 0.5) * p.sh / p.dh)), 0, src.height - 1);
    for (int x = 0; x < p.dw; ++x) {
      const std::uint32_t c = pictureColourAt(src, columns[x], row);
      std::uint8_t index = 0;
      if (c != 0)
        index = static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), c) -
                                          colours.begin() + 1);
      out.pixels[(p.dy + y) * kWidth + p.dx + x] = index;
    }
  }
  out.exactColours = true;
}

void pictureReduceColours(const std::vector<float>& screen, ScreenPicture& out) {
  quantiseScreen(screen.data(), out.palette, out.pixels.data());
  out.exactColours = false;
}
