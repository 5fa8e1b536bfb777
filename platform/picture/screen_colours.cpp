// The screen's colours: a picture of few colours keeps them, any other is
// reduced to 256 and dithered (colours/).
#include "screen_colours.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "colours/quantise.h"

namespace {

std::uint8_t sixBits(std::uint32_t eight) {
  return static_cast<std::uint8_t>((eight * 63 + 127) / 255);
}

}  // namespace

void FewColours::add(const std::uint8_t* pixels, int count, int bytes) {
  for (int x = 0; x < count && few_; ++x, pixels += bytes) {
    const std::uint32_t c = pictureColourOf(pixels, bytes);
    if (c == last_) continue;
    last_ = c;
    add(c);
  }
}

void FewColours::add(const FewColours& later) {
  if (!later.few_) few_ = false;
  for (std::size_t k = 0; k < later.colours_.size() && few_; ++k) add(later.colours_[k]);
}

void FewColours::add(std::uint32_t c) {
  if (c == 0) return;  // black is entry 0, never one of the 255
  std::size_t h = (c * 2654435761u) >> 22;
  while (slots_[h] != kEmpty && slots_[h] != c) h = (h + 1) & 1023;
  if (slots_[h] == c) return;
  slots_[h] = c;
  colours_.push_back(c);
  if (colours_.size() > 255) few_ = false;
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

void pictureKeepColours(const std::vector<std::uint32_t>& screen,
                        const std::vector<std::uint32_t>& colours, ScreenPicture& out) {
  std::fill(std::begin(out.palette), std::end(out.palette), 0);
  for (std::size_t k = 0; k < colours.size(); ++k) {
    out.palette[3 * (k + 1)] = sixBits(colours[k] >> 16);
    out.palette[3 * (k + 1) + 1] = sixBits(colours[k] >> 8 & 0xFF);
    out.palette[3 * (k + 1) + 2] = sixBits(colours[k] & 0xFF);
  }
  for (std::size_t i = 0; i < screen.size(); ++i) {
    const std::uint32_t c = screen[i];
    out.pixels[i] = c == 0
                        ? 0
                        : static_cast<std::uint8_t>(std::find(colours.begin(), colours.end(), c) -
                                                    colours.begin() + 1);
  }
  out.exactColours = true;
}

void pictureReduceColours(ScreenQuantiser& screen, ScreenPicture& out) {
  screen.finish(out.palette, out.pixels.data());
  out.exactColours = false;
}
