// The screen from a picture's rows; the stored axes against the upright ones.
#include "picture_rows.h"

#include <algorithm>
#include <cmath>

#include "exif.h"
#include "machine/vga.h"

namespace {

// Turns a picture's stored rows into the screen by two routes at once. Each row goes to a
// resampler and, where its part counts it, to a colour count and a nearest sample for each output.
// finish keeps the nearest samples when the colours are few and distinct on the DAC, and otherwise
// reduces the resampled light. Outputs stay in the stored axes until stored() maps an upright
// screen pixel onto them. split has to come before the first row, and finish after the last row of
// every part.
constexpr int kWidth = kVgaWidth, kHeight = kVgaHeight;

// Rows in parts: each part at least this many of the output's.
constexpr int kFewestRowsAPart = 8;

// One stored axis of the shown part: the upright range [start, start + length)
// over `count` outputs, mirrored where the stored axis runs the other way,
// then in the decoded pixels (`scale` of the file's a pixel).
ResampleAxis storedAxis(double start, double length, int count, bool mirrored, int fullSize,
                        int size, int scale) {
  // The range is measured from the other end: 100 long from 50, in a full size of 400, starts at
  // 250.
  if (mirrored) start = fullSize - (start + length);
  return {start / scale, length / scale, size, count};
}

// Start 0, length 640 and count 320 give 1 for output 0 and 3 for output 1. For a positive length
// the list never descends, which the lower_bound searches over rows_ need.
std::vector<int> nearestOf(const ResampleAxis& a) {
  std::vector<int> at(a.count);
  for (int i = 0; i < a.count; ++i)
    at[i] = std::clamp(static_cast<int>(std::floor(a.start + (i + 0.5) * a.length / a.count)), 0,
                       a.size - 1);
  return at;
}

}  // namespace

ScreenFromRows::ScreenFromRows(const PictureShape& shape, const PictureSettings& settings)
    : width_(shape.width), height_(shape.height) {
  const PictureTurn turn = pictureTurnOf(shape.orientation);
  transposed_ = turn.transposed, mirrorX_ = turn.mirrorX, mirrorY_ = turn.mirrorY;
  coloursAsRowsCome_ = !transposed_ && !mirrorY_ && !shape.heldWhole;
  const int fullW = shape.fullWidth > 0 ? shape.fullWidth : shape.width;
  const int fullH = shape.fullHeight > 0 ? shape.fullHeight : shape.height;
  const int scale = std::max(1, shape.scale);
  shown_ =
      transposed_ ? picturePlace(fullH, fullW, settings) : picturePlace(fullW, fullH, settings);
  const PicturePlacement& p = shown_;
  // The placement is upright. In a transposed picture the stored x axis runs down the screen, so
  // it takes the placement's vertical numbers, and y the horizontal ones.
  countX_ = transposed_ ? p.dh : p.dw;
  countY_ = transposed_ ? p.dw : p.dh;
  const ResampleAxis x = transposed_
                             ? storedAxis(p.sy, p.sh, p.dh, mirrorX_, fullW, shape.width, scale)
                             : storedAxis(p.sx, p.sw, p.dw, mirrorX_, fullW, shape.width, scale);
  const ResampleAxis y = transposed_
                             ? storedAxis(p.sx, p.sw, p.dw, mirrorY_, fullH, shape.height, scale)
                             : storedAxis(p.sy, p.sh, p.dh, mirrorY_, fullH, shape.height, scale);

  parts_[0].resampler.emplace(x, y);
  parts_[0].countTo = height_;
  columns_ = nearestOf(x);
  rows_ = nearestOf(y);
  nearest_.assign(static_cast<std::size_t>(countX_) * countY_, 0);
}

// The checks all come before parts_ is touched, so a false return leaves the single part ready for
// rows. Shares of 1, 1 and 2 over 200 output rows cut at 50 and 100, giving parts of 50, 50 and
// 100 rows.
bool ScreenFromRows::split(const std::vector<double>& shares) {
  if (parts_.size() > 1 || shares.size() < 2) return false;
  double total = 0, share = 0;
  for (const double s : shares) total += s;
  std::vector<int> from = {0};
  for (std::size_t k = 0; k + 1 < shares.size(); ++k) {
    share += shares[k];
    from.push_back(static_cast<int>(std::lround(countY_ * share / total)));
    if (from[k + 1] - from[k] < kFewestRowsAPart) return false;
  }
  if (countY_ - from.back() < kFewestRowsAPart) return false;
  from.push_back(countY_);
  // Moved out first, because the loop replaces part 0's resampler too with a narrower one made
  // from this.
  const PictureResampler whole = std::move(*parts_[0].resampler);
  parts_.resize(shares.size());
  for (std::size_t k = 0; k < parts_.size(); ++k) {
    Part& part = parts_[k];
    part.resampler.emplace(whole, from[k], from[k + 1]);
    int first = 0, last = 0;
    part.resampler->rowsWanted(first, last);
    // Each row's colours counted by the lowest part that wants it.
    if (k > 0) part.countFrom = parts_[k - 1].countTo = first;
    // Holds for the last part only; the next turn of the loop lowers it to the following part's
    // first wanted row.
    part.countTo = height_;
    part.nextRow = static_cast<std::size_t>(
        std::lower_bound(rows_.begin(), rows_.end(), part.countFrom) - rows_.begin());
  }
  return true;
}

void ScreenFromRows::row(Part& part, const std::uint8_t* pixels, int bytes) {
  part.resampler->row(pixels, bytes);
  // Other parts may run on threads of their own, so only part 0 feeds the shared colours_; the
  // rest arrive through take in finish.
  if (&part == &parts_[0] && coloursAsRowsCome_) screenRows(false);
  if (part.y >= part.countFrom && part.y < part.countTo) {
    part.few.add(pixels, width_, bytes);
    for (; part.nextRow < rows_.size() && rows_[part.nextRow] == part.y; ++part.nextRow) {
      std::uint32_t* out = &nearest_[part.nextRow * countX_];
      for (int i = 0; i < countX_; ++i)
        out[i] = pictureColourOf(pixels + static_cast<long>(columns_[i]) * bytes, bytes);
    }
  }
  ++part.y;
}

void ScreenFromRows::rowsWanted(const Part& part, int& first, int& last) const {
  part.resampler->rowsWanted(first, last);
  // The rows sampled nearest that this part counts.
  const auto from = std::lower_bound(rows_.begin(), rows_.end(), part.countFrom);
  const auto to = std::lower_bound(rows_.begin(), rows_.end(), part.countTo);
  // With no sampled row to add, the resampler's range stands, and *(to - 1) is not read from an
  // empty range.
  if (from == to) return;
  first = std::min(first, *from);
  last = std::max(last, *(to - 1));
}

void ScreenFromRows::skipped(Part& part, int rows) {
  part.resampler->skipped(rows);
  part.y += rows;
}

// With countX_ 100 and countY_ 160, transposed and mirrored in y, screen pixel (10, 20) gives i =
// 20 and j = 149, so index 14920.
std::size_t ScreenFromRows::stored(int X, int Y) const {
  int i = transposed_ ? Y : X, j = transposed_ ? X : Y;
  if (mirrorX_) i = countX_ - 1 - i;
  if (mirrorY_) j = countY_ - 1 - j;
  return static_cast<std::size_t>(j) * countX_ + i;
}

void ScreenFromRows::screenRows(bool all) {
  const PicturePlacement& p = shown_;
  if (!colours_) {
    colours_.emplace();
    screenRow_.resize(3 * kWidth);
  }
  const PictureResampler& resampler = *parts_[0].resampler;
  const float* light = resampler.output();
  for (int Y = colours_->rows(); Y < kHeight; Y = colours_->rows()) {
    const bool shown = Y >= p.dy && Y < p.dy + p.dh;
    // Bars above the picture go in without waiting, but a shown row waits for the resampler. With
    // dy 20 and three rows done, rows 20 to 22 go in and row 23 returns; the next call resumes
    // there from colours_->rows().
    if (!all && shown && Y - p.dy >= resampler.rowsDone()) return;
    std::fill(screenRow_.begin(), screenRow_.end(), 0.0f);
    if (shown)
      for (int X = 0; X < p.dw; ++X)
        for (int c = 0; c < 3; ++c)
          screenRow_[3 * (p.dx + X) + c] =
              std::clamp(light[3 * stored(X, Y - p.dy) + c], 0.0f, 1.0f);
    colours_->addRows(screenRow_.data(), 1);
  }
}

void ScreenFromRows::finish(ScreenPicture& out) {
  const PicturePlacement& p = shown_;
  std::fill(out.pixels.begin(), out.pixels.end(), 0);
  FewColours& few = parts_[0].few;
  for (std::size_t k = 1; k < parts_.size(); ++k) {
    // Taken top to bottom, so that each finished part carries on the run of finished rows from the
    // one before.
    parts_[0].resampler->take(*parts_[k].resampler);
    few.add(parts_[k].few);
  }
  if (few.few() && pictureDistinctOnTheDac(few.colours())) {
    std::vector<std::uint32_t> screen(kWidth * kHeight, 0);
    for (int Y = 0; Y < p.dh; ++Y)
      for (int X = 0; X < p.dw; ++X)
        screen[(p.dy + Y) * kWidth + p.dx + X] = nearest_[stored(X, Y)];
    pictureKeepColours(screen, few.colours(), out);
    return;
  }
  // No more rows will come, so the remaining ones go in whether or not the resampler finished
  // them.
  screenRows(true);
  pictureReduceColours(*colours_, out);
}
