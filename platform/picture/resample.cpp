// The streaming resampler: down, then across.
#include "resample.h"

#include <algorithm>
#include <cmath>

#include "base/colour.h"

namespace {

constexpr double kLobes = 3;

double lanczos(double x) {
  x = std::fabs(x);
  if (x < 1e-9) return 1;
  if (x >= kLobes) return 0;
  const double px = M_PI * x;
  return kLobes * std::sin(px) * std::sin(px / kLobes) / (px * px);
}

// One source row made light, columns [first, first + count), alpha laid over black.
template <int kBytes>
void lighten(const std::uint8_t* px, int first, int count, float* light) {
  const auto& lin = linearOfByte();
  px += static_cast<long>(first) * kBytes;
  for (int x = 0; x < count; ++x, px += kBytes, light += 3) {
    if constexpr (kBytes == 4) {
      // Opaque as it is, so that the same pixels with alpha or without give the same light.
      const float a = px[3] == 255 ? 1.0f : px[3] * (1.0f / 255);
      light[0] = a * lin[px[0]], light[1] = a * lin[px[1]], light[2] = a * lin[px[2]];
    } else {
      light[0] = lin[px[0]], light[1] = lin[px[1]], light[2] = lin[px[2]];
    }
  }
}

// sum += w * light, `n` floats: the resampler's inner loop.
void addWeighted(float* __restrict sum, const float* __restrict light, float w, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) sum[k] += w * light[k];
}

}  // namespace

std::vector<std::vector<ResampleTap>> resampleTaps(const ResampleAxis& a) {
  std::vector<std::vector<ResampleTap>> taps(a.count);
  const double step = a.length / a.count;    // source pixels an output pixel
  const double width = std::max(1.0, step);  // the filter widens as it shrinks
  for (int i = 0; i < a.count; ++i) {
    const double centre = a.start + (i + 0.5) * step;
    const int lo = std::max(0, static_cast<int>(std::floor(centre - kLobes * width)));
    const int hi = std::min(a.size - 1, static_cast<int>(std::ceil(centre + kLobes * width)));
    std::vector<std::pair<int, double>> w;
    double sum = 0;
    for (int j = lo; j <= hi; ++j) {
      const double weight = lanczos((j + 0.5 - centre) / width);
      if (weight == 0) continue;
      w.push_back({j, weight});
      sum += weight;
    }
    if (w.empty() || sum <= 0) {  // never for a filter of this width; the nearest then
      w = {{std::clamp(static_cast<int>(centre), 0, a.size - 1), 1.0}};
      sum = 1;
    }
    for (const auto& [j, weight] : w) taps[i].push_back({j, static_cast<float>(weight / sum)});
  }
  return taps;
}

PictureResampler::PictureResampler(const ResampleAxis& x, const ResampleAxis& y, int fromRow,
                                   int toRow)
    : across_(resampleTaps(x)),
      countX_(x.count),
      fromRow_(std::clamp(fromRow, 0, y.count)),
      toRow_(toRow < 0 ? y.count : std::clamp(toRow, fromRow_, y.count)),
      rowsDone_(fromRow_) {
  int firstColumn = x.size, lastColumn = -1;
  for (const auto& taps : across_)
    for (const ResampleTap& t : taps)
      firstColumn = std::min(firstColumn, t.index), lastColumn = std::max(lastColumn, t.index);
  firstColumn_ = firstColumn;
  columns_ = std::max(0, lastColumn - firstColumn + 1);
  for (auto& taps : across_)
    for (ResampleTap& t : taps) t.index -= firstColumn_;
  down_.resize(y.size);
  lastOf_.resize(y.size);
  firstRow_ = y.size;
  const auto down = resampleTaps(y);
  for (int j = fromRow_; j < toRow_; ++j) {
    int last = -1;
    for (const ResampleTap& t : down[j]) {
      down_[t.index].push_back({j, t.weight});
      last = std::max(last, t.index);
      firstRow_ = std::min(firstRow_, t.index);
    }
    if (last >= 0) lastOf_[last].push_back(j);
    lastRow_ = std::max(lastRow_, last);
  }
  light_.assign(3 * static_cast<std::size_t>(columns_), 0.0f);
  partial_.resize(y.count);
  out_.assign(3 * static_cast<std::size_t>(x.count) * (y.count - fromRow_), 0.0f);
}

void PictureResampler::row(const std::uint8_t* pixels, int bytes) {
  const int y = sourceRow_++;
  if (y >= static_cast<int>(down_.size()) || down_[y].empty()) return;
  if (bytes == 4)
    lighten<4>(pixels, firstColumn_, columns_, light_.data());
  else
    lighten<3>(pixels, firstColumn_, columns_, light_.data());
  const std::size_t n = light_.size();
  for (const ResampleTap& t : down_[y]) {
    std::vector<float>& sum = partial_[t.index];
    if (sum.empty()) {  // a row begun: the memory of one finished, where there is one
      if (!spare_.empty()) {
        sum = std::move(spare_.back());
        spare_.pop_back();
      }
      sum.assign(n, 0.0f);
    }
    addWeighted(sum.data(), light_.data(), t.weight, n);
  }
  // Output rows whole: filtered across, and their sums let go.
  for (const int j : lastOf_[y]) {
    const float* s = partial_[j].data();
    float* o = &out_[3 * static_cast<std::size_t>(j - fromRow_) * countX_];
    for (int i = 0; i < countX_; ++i) {
      float r = 0, g = 0, b = 0;
      for (const ResampleTap& t : across_[i]) {
        const float* p = s + 3 * static_cast<std::size_t>(t.index);
        r += t.weight * p[0], g += t.weight * p[1], b += t.weight * p[2];
      }
      o[3 * i] = r, o[3 * i + 1] = g, o[3 * i + 2] = b;
    }
    if (j == rowsDone_) ++rowsDone_;
    spare_.push_back(std::move(partial_[j]));  // left empty, its memory kept for the next
    partial_[j].clear();
  }
}

void PictureResampler::take(const PictureResampler& part) {
  const std::size_t row = 3 * static_cast<std::size_t>(countX_);
  std::copy(part.out_.begin(), part.out_.begin() + (part.toRow_ - part.fromRow_) * row,
            out_.begin() + (part.fromRow_ - fromRow_) * row);
  if (rowsDone_ == part.fromRow_) rowsDone_ = part.rowsDone_;
}

void PictureResampler::rowsWanted(int& first, int& last) const {
  first = firstRow_;
  last = lastRow_;
}

std::vector<float> PictureResampler::result() const {
  std::vector<float> out = out_;
  for (float& v : out) v = std::clamp(v, 0.0f, 1.0f);
  return out;
}
