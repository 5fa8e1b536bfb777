/*
 * Turns a 320 x 200 picture into 256 palette entries and an entry number for each pixel. Rows are
 * appended as sRGB floats, and each is weighed and gathered by colour as soon as the rows below
 * that it depends on are in. Finishing handles the rows still waiting, chooses the palette from
 * the gathered colours and dithers the stored rows with it. Both whole-screen functions run
 * through the same class.
 */
#include "colours/quantise.h"

#include <algorithm>
#include <vector>

#include "base/colour.h"
#include "colours/dither.h"
#include "colours/palette.h"
#include "colours/weighing.h"

namespace {

constexpr int kPixels = kQuantiseWidth * kQuantiseHeight;

void quantiseSrgb(const std::vector<float>& srgb, ChosenPalette&& chosen, std::uint8_t* palette,
                  std::uint8_t* pixels) {
  // The palette chosen may have fewer than 256 entries; those left over stay black.
  std::fill(palette, palette + 768, 0);
  for (int k = 0; k < chosen.colours.size(); ++k)
    for (int ch = 0; ch < 3; ++ch)
      palette[3 * k + ch] = static_cast<std::uint8_t>(dacLevel(chosen.colours.colour(k)[ch]));
  ditherPixels(srgb, kQuantiseWidth, kQuantiseHeight, chosen.colours, chosen.nearest, pixels);
}

}  // namespace

ScreenQuantiser::ScreenQuantiser()
    : activity_(kActivityRows * kQuantiseWidth), weights_(kQuantiseWidth), gathering_(7, kPixels) {
  srgb_.reserve(3 * kPixels);
}

void ScreenQuantiser::addRows(const float* linear, int rows) {
  const std::size_t begin = srgb_.size(), n = 3 * static_cast<std::size_t>(kQuantiseWidth) * rows;
  srgb_.resize(begin + n);
  for (std::size_t i = 0; i < n; ++i) srgb_[begin + i] = linearToSrgbFast(linear[i]);
  rows_ += rows;
  gatherReady(false);
}

void ScreenQuantiser::addSrgbRows(const float* srgb, int rows) {
  srgb_.insert(srgb_.end(), srgb, srgb + 3 * static_cast<std::size_t>(kQuantiseWidth) * rows);
  rows_ += rows;
  gatherReady(false);
}

void ScreenQuantiser::gatherReady(bool end) {
  const auto row = [&](int y) { return &srgb_[3 * static_cast<std::size_t>(kQuantiseWidth) * y]; };
  // The last row in waits, as its row below may still come: with 8 rows in, activities reach row 6
  // and weights row 4.
  const int last = rows_ - 1;
  // A row's activity needs the row below; a row's weight, the activities of
  // kWeighingReach rows below.
  const int active = end ? rows_ : std::max(last, 0);
  for (; active_ < active; ++active_) {
    const int y = active_;
    rowActivity(row(std::max(y - 1, 0)), row(y), row(std::min(y + 1, last)), kQuantiseWidth,
                activityRow(y));
    // Row y's activity completes the neighbours of row y - 2; the very last row releases all that
    // remain.
    const int ready = end && active_ + 1 == rows_ ? rows_ : y + 1 - kWeighingReach;
    for (; gathered_ < ready; ++gathered_) {
      const float* near[2 * kWeighingReach + 1];
      int count = 0;
      // Row `active_` is already worked out though not yet counted, hence the + 1. At most five
      // rows are read, so the ring of eight still holds them.
      for (int r = gathered_ - kWeighingReach; r <= gathered_ + kWeighingReach; ++r)
        if (r >= 0 && r < active_ + 1) near[count++] = activityRow(r);
      rowWeights(near, count, kQuantiseWidth, weights_.data());
      gathering_.add(row(gathered_), weights_.data(), kQuantiseWidth);
    }
  }
}

void ScreenQuantiser::finish(std::uint8_t* palette, std::uint8_t* pixels) {
  gatherReady(true);
  // Gives the gathering away, so a quantiser serves one picture only.
  quantiseSrgb(srgb_, choosePalette(std::move(gathering_), 256), palette, pixels);
}

void quantiseScreen(const float* linear, std::uint8_t* palette, std::uint8_t* pixels) {
  ScreenQuantiser q;
  q.addRows(linear, kQuantiseHeight);
  q.finish(palette, pixels);
}

void quantiseScreenRgba(const std::uint8_t* rgba, std::uint8_t* palette, std::uint8_t* pixels) {
  std::vector<float> srgb(3 * kPixels);
  // Alpha scales the sRGB values, not light: 200 at alpha 51 becomes 40.
  for (int i = 0; i < kPixels; ++i)
    for (int ch = 0; ch < 3; ++ch) srgb[3 * i + ch] = rgba[4 * i + ch] * (rgba[4 * i + 3] / 255.0f);
  ScreenQuantiser q;
  q.addSrgbRows(srgb.data(), kQuantiseHeight);
  q.finish(palette, pixels);
}
